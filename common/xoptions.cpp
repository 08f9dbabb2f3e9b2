// Option strings of items "-name" or "-name=value" ("--name" too): parsing and printing.
#include "common/xoptions.h"

#include <string>

namespace {

bool EndsName(char16_t c) { return c == u'"' || c == u'=' || c == u' '; }

// A missing character yields the text's size instead of npos, so a caller can subtract its start
// from the result and get the length of the rest.
size_t FindFrom(const std::u16string& text, size_t from, char16_t c) {
    size_t at = text.find(c, from);
    return at == std::u16string::npos ? text.size() : at;
}

// Only the letters of name are folded, so word must be given in lower case. The final test needs
// both texts to end together, which keeps "dith" or "dithering" from matching "dither".
bool EqualsIgnoringAsciiCase(const XString& name, const char16_t* word) {
    const char16_t* a = name.Data();
    for (; *a && *word; ++a, ++word) {
        char16_t x = (*a >= u'A' && *a <= u'Z') ? char16_t(*a + 32) : *a;
        if (x != *word) return false;
    }
    return *a == 0 && *word == 0;
}

}  // namespace

void XOptions::Parse(const char16_t* text) {
    names.Clear();
    values.Clear();
    if (!text) return;
    const std::u16string s(text);
    size_t pos = 0;
    while (true) {
        size_t dash = s.find(u'-', pos);
        if (dash == std::u16string::npos) return;
        size_t start = dash + 1;
        if (start < s.size() && s[start] == u'-') ++start;
        size_t end = start;
        while (end < s.size() && !EndsName(s[end])) ++end;
        if (end == start) {
            // An empty name, as in "- x" or "-=5", adds no entry. The character that ended it is
            // passed over; a position past the end makes the next find fail and ends the loop.
            pos = end + 1;
            continue;
        }
        // Spaces and equals signs are skipped alike, so "-a=5", "-a 5" and "-a = 5" all give a the
        // value 5.
        size_t p = end;
        while (p < s.size() && (s[p] == u' ' || s[p] == u'=')) ++p;

        std::u16string value;
        // A dash here is never a value: "-a -5" gives two options, a and 5, while a quoted "-5"
        // after the name stays a value.
        if (p >= s.size() || s[p] == u'-') {
            pos = p;  // the next option starts here
        } else if (s[p] == u'"') {
            size_t close = s.find(u'"', p + 1);
            if (close == std::u16string::npos) {
                pos = p + 1;  // no closing quote: no value
            } else {
                value = s.substr(p + 1, close - p - 1);
                pos = close + 1;
            }
        } else {
            size_t space = FindFrom(s, p, u' ');
            // An unquoted value runs to the next space and may contain dashes, so "-a=x-y" is one
            // option with the value "x-y".
            value = s.substr(p, space - p);
            pos = space + 1;
        }
        // Both lists grow in the same step, with an empty value where none was given, because the
        // other methods use one index for both.
        names.Add(s.substr(start, end - start).c_str());
        values.Add(value.c_str());
    }
}

XString XOptions::ToString() const {
    XString out;
    for (int64_t i = 0; i < names.Count(); ++i) {
        if (!out.IsEmpty()) out += u" ";
        out += u"-";
        out += *names.At(i);
        const XString* value = values.At(i);
        if (value && !value->IsEmpty()) {
            out += u"=\"";
            out += *value;
            out += u"\"";
        }
    }
    return out;
}

int64_t XOptions::IndexOfDither() const {
    for (int64_t i = 0; i < names.Count(); ++i) {
        if (EqualsIgnoringAsciiCase(*names.At(i), u"dither")) return i;
    }
    return -1;
}

bool XOptions::GetDither(XString& out) const {
    int64_t index = IndexOfDither();
    const XString* value = index >= 0 ? values.At(index) : nullptr;
    out = value ? value->Data() : u"";
    return value != nullptr;
}
