// Helpers of the tag-class and tag-operation tests: scoped fixture copies, field lists, and
// mutagen's reading of a whole audio file, one readable line per frame.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/xfieldlist.h"

namespace tagtest {

// Fields from (name, value) pairs; a value starting with "@" names a fixture file whose bytes
// become a binary field.
void Fill(XFieldList& list, const std::vector<std::pair<std::string, std::string>>& fields);
// "name=value" per field, binary fields as "name=<n bytes>".
std::vector<std::string> Lines(const XFieldList& list);

// Runs a Python snippet with mutagen imported as `id3` (mutagen.id3) and `mutagen`; `path` is bound
// to the given file. Fails the test when Python fails.
std::string Python(const std::string& snippet, const std::string& path);

// How mutagen reads the file's ID3v2 tag: "v2.N size=S padding=P", then one line per frame in
// file order; "none" when there is no tag.
std::vector<std::string> MutagenID3(const std::string& path);

}  // namespace tagtest
