// Helpers of the ID3v2 field tests: frames from byte strings, field maps as comparable lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tags/id3_support.h"
#include "tags/id3v2/frames_to_fields.h"

namespace id3test {

using fieldList = std::vector<std::pair<std::string, std::vector<std::string>>>;
using frameList = std::vector<std::pair<std::string, std::string>>;  // ID, body

inline id3parser::frame frameOf(const char* id, const std::string& body) { return {Id(id), Bytes(body)}; }

inline fieldList listOf(const id3parser::fieldMap& map) { return fieldList(map.begin(), map.end()); }

inline frameList framesOf(const id3parser::tag& t) {
    frameList out;
    for (const id3parser::frame& f : t.frames) out.emplace_back(IdText(f.id), std::string(f.body.begin(), f.body.end()));
    return out;
}

inline id3parser::fieldMap fieldsOf(const id3parser::tag& t) {
    id3parser::fieldMap map;
    id3parser::framesToFields(t, map);
    return map;
}

}  // namespace id3test
