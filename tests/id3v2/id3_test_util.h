// Small builders and printers shared by the ID3v2 field tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tags/id3v2/frames_to_fields.h"

namespace id3test {

using fieldList = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The array reference takes exactly five chars, so an ID literal must be four characters plus its
// terminator; any other length does not compile.
inline id3parser::frame frameOf(const char (&id)[5], const std::string& body) {
    id3parser::frame f;
    f.id = id3parser::frameId(id);
    f.body.assign(body.begin(), body.end());
    return f;
}

inline fieldList listOf(const id3parser::fieldMap& map) { return fieldList(map.begin(), map.end()); }

// Takes the high byte first, so 0x54495432 gives "TIT2".
inline std::string idText(uint32_t id) {
    return {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
}

inline std::string bodyText(const id3parser::frame& f) { return std::string(f.body.begin(), f.body.end()); }

}  // namespace id3test
