// Option strings of items "-name" or "-name=value" ("--name" too): parsing and printing.
#pragma once

#include <cstdint>

#include "common/xlist.h"
#include "common/xstring.h"

class XOptions {
public:
    XOptions() = default;
    XOptions(const XOptions&) = delete;
    XOptions& operator=(const XOptions&) = delete;

    // Replaces the entries with those of text; a null text gives none.
    void Parse(const char16_t* text);
    // Each entry as -name, or -name="value" when it has a value, separated by single spaces.
    XString ToString() const;
    // Index of the first entry named "dither" (ASCII letters in any case), or -1.
    int64_t IndexOfDither() const;
    // The value of that entry; the empty string and false when there is none.
    bool GetDither(XString& out) const;

    // Names may repeat; values[i] belongs to names[i] and is empty for an option without one.
    XStringList names;
    XStringList values;
};
