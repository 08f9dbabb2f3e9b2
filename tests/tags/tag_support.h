// Shared by the tag-class tests: scratch copies of an untagged MPEG file, field-list dumps, quoting for tools.
#pragma once

#include <string>

#include "common/xfieldlist.h"
#include "common/xfile.h"
#include "support/byte_builders.h"
#include "support/run_python.h"
#include "support/temp_dir.h"

namespace tagtest {

// The bytes of a small untagged MPEG stream made by lame.
const std::string& Audio();
using testbytes::FixtureBytes;

// A file of the given bytes in its own temporary directory.
class Scratch {
public:
    explicit Scratch(const std::string& bytes, const std::string& name = "song.mp3");
    const std::string& Path() const { return path; }
    std::u16string WidePath() const;
    std::string Bytes() const { return ReadWholeFile(path); }
    void Reset(const std::string& bytes) const { WriteWholeFile(path, bytes); }
    // A read-write handle on the file, owned by the returned XFile.
    bool Open(XFile& file) const;

private:
    TempDir dir;
    std::string path;
};

// One "key=value" line per field, CR shown as "<CR>", bytes as "<n bytes>".
std::string Dump(const XFieldList& list);
// A list from "key=value" lines (CR written as "<CR>").
void FillText(XFieldList& list, const std::string& lines);

std::string Quote(const std::string& path);

}  // namespace tagtest
