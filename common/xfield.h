// XField: one named value of a field list, text or raw bytes.
#pragma once

#include "common/xbytebuffer.h"
#include "common/xstring.h"

// A text field has a value and no bytes; a binary field has an empty value and bytes.
struct XField {
    XString key;
    XString value;
    XByteBuffer data;  // its Size() is the count of bytes

    // Replaces key, value and bytes with copies of other's; the bytes are left empty when
    // they cannot be allocated.
    void CopyFrom(const XField& other);
    bool IsBinary() const { return value.IsEmpty() && data.Size() > 0; }
};

// Field names compare by folding A-Z to a-z and nothing else, over the whole name.
bool FieldKeysMatch(const char16_t* a, const char16_t* b);
// Whether key begins with prefix, compared the same way.
bool FieldKeyStartsWith(const char16_t* key, const char16_t* prefix);
