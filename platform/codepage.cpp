// Windows-1252, ISO-8859-1 and UTF-8 converters behind the Win32 conversion calls.
#include "platform/codepage.h"

#include <string>

#include "platform/last_error.h"

namespace platform {
namespace {

// Windows-1252 bytes 0x80..0x9F. The five bytes Windows leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as Windows does, so the
// table is a bijection over all 256 bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80..0x9F a byte equals its Unicode value, so only those 32 go through the table: 0x80
// gives 0x20AC, 0xE9 stays 0x00E9.
char16_t Cp1252ToUnit(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char16_t(b);
}

// Returns the byte for a unit, or -1 when Windows-1252 cannot hold it.
int UnitToCp1252(char16_t u) {
    // Units 0x80..0x9F are left to the search below, because only five of them exist in the code
    // page: 0x81 is found in the table, 0x80 is not and answers -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u) return 0x80 + i;
    return -1;
}

// Both conversion calls test this first and then treat whatever is neither UTF-8 nor Latin-1 as
// Windows-1252, so a page added here needs a branch of its own in each of them.
bool IsSupported(UINT cp) {
    return cp == CP_ACP || cp == CP_WINDOWS_1252 || cp == CP_LATIN1 || cp == CP_UTF8;
}

// Decodes UTF-8 with the "maximal subpart" replacement rule.
void DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out) {
    constexpr char16_t kReplacement = 0xFFFD;
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        uint32_t cp;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        // C0 and C1 could only begin overlong forms and F5..FF would pass U+10FFFF, so they join
        // the stray continuation bytes in the last branch, one replacement each.
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;   // no overlongs
            if (b == 0xED) hi = 0x9F;   // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lo = 0x90;   // no overlongs
            if (b == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
        } else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool ok = true;
        for (int k = 0; k < need; ++k, ++j) {
            unsigned char c = j < n ? s[j] : 0;
            // Only the second byte has a narrowed range; that alone rules out overlongs,
            // surrogates and too large values, so the finished cp needs no check.
            unsigned char min = k == 0 ? lo : 0x80, max = k == 0 ? hi : 0xBF;
            if (j >= n || c < min || c > max) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(kReplacement);
            // j is at least i + 1 here, so the loop always advances. E2 82 41 gives one U+FFFD for
            // E2 82 and then 'A'; ED A0 80 fails at its second byte and gives three, as A0 and 80
            // are then strays.
            i = j;  // restart at the byte that broke the sequence
            continue;
        }
        if (cp >= 0x10000) {
            // For U+1F600 the remainder is 0xF600: the upper ten bits 0x3D give D83D, the lower
            // ten 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i = j;
    }
}

void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void EncodeUtf8(const char16_t* s, size_t n, std::string& out) {
    for (size_t i = 0; i < n; ++i) {
        char16_t u = s[i];
        // The bound on i + 1 matters because the input need not end in a NUL. A pair split over
        // two calls is seen as two lone surrogates and gives two U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            AppendUtf8(0x10000 + ((uint32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00), out);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(0xFFFD, out);  // a lone surrogate
        } else {
            AppendUtf8(u, out);
        }
    }
}

// The callers have refused 0 and anything below -1, so a negative length means NUL-terminated
// input. An explicit length is taken as it is: NULs inside are converted and no terminator is
// added, so "A" counts 2 with -1 and 1 with 1.
size_t MeasureInput(const char* s, int length) {
    if (length >= 0) return size_t(length);
    size_t n = 0;
    while (s[n]) ++n;
    return n + 1;  // the NUL is converted too
}

size_t MeasureInput(const char16_t* s, int length) {
    if (length >= 0) return size_t(length);
    size_t n = 0;
    while (s[n]) ++n;
    return n + 1;
}

// Last step of both conversions. It works on the finished result, so a measuring call and the
// writing call after it agree on the length, and dst is left untouched unless everything fits. The
// size limit is there because the answer is an int.
template <typename Out>
int Deliver(const Out& result, typename Out::value_type* dst, int dstLength) {
    if (result.size() > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = int(result.size());
    if (dstLength == 0) return n;
    if (n > dstLength) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    for (int i = 0; i < n; ++i) dst[i] = result[size_t(i)];
    return n;
}

}  // namespace

// The flags are ignored, so invalid UTF-8 is replaced whatever the caller passes and is not an
// error.
int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLength, char16_t* dst,
                        int dstLength) {
    if (!IsSupported(codePage) || src == nullptr || srcLength == 0 || srcLength < -1 ||
        dstLength < 0 || (dstLength > 0 && dst == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = MeasureInput(src, srcLength);
    const auto* bytes = reinterpret_cast<const unsigned char*>(src);
    std::u16string out;
    // Enough for every input: no byte yields more than one unit, and four UTF-8 bytes yield two.
    out.reserve(n);
    if (codePage == CP_UTF8) {
        DecodeUtf8(bytes, n, out);
    } else {
        bool latin1 = codePage == CP_LATIN1;
        for (size_t i = 0; i < n; ++i) out.push_back(latin1 ? char16_t(bytes[i]) : Cp1252ToUnit(bytes[i]));
    }
    return Deliver(out, dst, dstLength);
}

int WideCharToMultiByte(UINT codePage, DWORD, const char16_t* src, int srcLength, char* dst,
                        int dstLength, const char* defaultChar, BOOL* usedDefault) {
    // As in Win32, UTF-8 output refuses both default-character arguments; on this path
    // *usedDefault is not written.
    if (!IsSupported(codePage) || src == nullptr || srcLength == 0 || srcLength < -1 ||
        dstLength < 0 || (dstLength > 0 && dst == nullptr) ||
        (codePage == CP_UTF8 && (defaultChar != nullptr || usedDefault != nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = MeasureInput(src, srcLength);
    std::string out;
    out.reserve(n);
    bool defaulted = false;
    if (codePage == CP_UTF8) {
        EncodeUtf8(src, n, out);
    } else {
        char fallback = defaultChar ? *defaultChar : '?';
        bool latin1 = codePage == CP_LATIN1;
        for (size_t i = 0; i < n; ++i) {
            char16_t u = src[i];
            // Here -1 marks a unit the page cannot hold; real bytes are 0..255, so the two cannot
            // be confused.
            int b = latin1 ? (u <= 0xFF ? int(u) : -1) : UnitToCp1252(u);
            if (b < 0) {
                defaulted = true;
                out.push_back(fallback);
                // A surrogate pair is one character: one default character for both units.
                if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
            } else {
                out.push_back(char(b));
            }
        }
    }
    // Set ahead of Deliver, so a measuring call or one with too small a buffer reports the loss as
    // well.
    if (usedDefault) *usedDefault = defaulted ? 1 : 0;
    return Deliver(out, dst, dstLength);
}

}  // namespace platform
