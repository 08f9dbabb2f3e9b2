// ASCII text of an XString, for comparing results with plain string literals in tests.
#pragma once

#include <string>

#include "common/xstring.h"

inline std::string Narrow(const XString& s) {
    std::string out;
    for (int32_t i = 0; i < s.Length(); ++i) out += char(s.Data()[i]);
    return out;
}
