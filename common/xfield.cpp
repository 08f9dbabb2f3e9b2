// XField copies and the ASCII-only case folding of field names.
#include "common/xfield.h"

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

}  // namespace

void XField::CopyFrom(const XField& other) {
    if (&other == this) return;
    key = other.key;
    value = other.value;
    if (other.data.Size() == 0) data.Free();
    else data.Assign(other.data.Data(), other.data.Size());
}

bool FieldKeysMatch(const char16_t* a, const char16_t* b) {
    if (!a || !b) return false;
    for (; *a && FoldAscii(*a) == FoldAscii(*b); ++a, ++b) {
    }
    return *a == 0 && *b == 0;
}

bool FieldKeyStartsWith(const char16_t* key, const char16_t* prefix) {
    if (!key || !prefix) return false;
    for (; *prefix; ++key, ++prefix)
        if (FoldAscii(*key) != FoldAscii(*prefix)) return false;
    return true;
}
