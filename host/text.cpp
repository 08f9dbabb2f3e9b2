// UTF-8 <-> UTF-16 conversion for the host program.
#include "host/text.h"

#include <cstdint>

namespace {

// Converts whole strings by way of code points: one direction takes a UTF-8 sequence at a time and
// appends it as one or two UTF-16 units, the other joins surrogate pairs and appends one to four
// bytes. Malformed input is not reported to the caller; it turns into U+FFFD and the conversion
// goes on. The decoding steps hand on valid scalar values, which is why the two append helpers
// check nothing themselves.
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += char16_t(c);
    } else {
        c -= 0x10000;
        out += char16_t(0xD800 | (c >> 10));
        out += char16_t(0xDC00 | (c & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at text[i], advancing i; overlong forms, surrogates and
// truncated sequences give the replacement character.
char32_t NextUtf8(const std::string& text, size_t& i) {
    const uint8_t lead = uint8_t(text[i++]);
    if (lead < 0x80) return lead;
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead >= 0xF5) return kReplacement;
    // The mask keeps the payload bits of the lead: for E2 82 AC extra is 2 and the mask 0x0F, so c
    // runs 0x2, 0x82, 0x20AC.
    char32_t c = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks a sequence is not consumed, so the next call decodes it as a lead
        // of its own.
        if (i >= text.size() || (uint8_t(text[i]) & 0xC0) != 0x80) return kReplacement;
        c = (c << 6) | (uint8_t(text[i++]) & 0x3F);
    }
    constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return kReplacement;
    return c;
}

}  // namespace

std::u16string Utf16FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) AppendUtf16(out, NextUtf8(text, i));
    return out;
}

std::string Utf8FromUtf16(const char16_t* text) {
    std::string out;
    for (size_t i = 0; text[i]; ++i) {
        char32_t c = text[i];
        // The unit after a high surrogate is at worst the terminating NUL, which fails the range
        // test, so this never looks past the end.
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}
