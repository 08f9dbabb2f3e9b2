// Printf-style formatting into XString, hexadecimal and decimal text of numbers, and text to double.
#include <cstdarg>

#include "common/xstring.h"

namespace {

constexpr char16_t kUpperDigits[] = u"0123456789ABCDEF";
constexpr char16_t kLowerDigits[] = u"0123456789abcdef";

// Digits of value in base 16 or 10, most significant first, without leading zeros ("0" for 0).
XString Digits(uint64_t value, unsigned base, const char16_t* alphabet) {
    char16_t text[24];
    int n = 23;
    text[n] = 0;
    do {
        text[--n] = alphabet[value % base];
        value /= base;
    } while (value);
    return XString(text + n);
}

// Zero padding up to width, never spaces.
void AppendPadded(XString& out, const XString& digits, uint64_t width) {
    for (uint64_t n = uint64_t(digits.Length()); n < width; ++n) out.Cat(u"0");
    out.Cat(digits.Data());
}

// Every conversion takes one 8-byte argument slot; the integer ones use its low 32 bits.
uint32_t NextLow32(va_list& args) { return uint32_t(va_arg(args, uint64_t)); }

struct Conversion {
    uint64_t width = 0;
    uint32_t precision = 5;
    bool point = false;
};

enum class Step { Continue, Done, Fail };

// Acts on one character of a conversion; Fail makes the whole result empty.
Step Convert(char16_t c, Conversion& conv, XString& out, va_list& args) {
    switch (c) {
        case 0:
            return Step::Fail;
        case u'%':
            out.Cat(u"%");
            return Step::Done;
        case u'.':
            if (conv.point) return Step::Fail;
            conv.point = true;
            conv.precision = 0;
            return Step::Continue;
        case u'd':
        case u'i': {
            auto value = int32_t(NextLow32(args));
            uint64_t width = conv.width;
            if (value < 0) {
                out.Cat(u"-");
                if (width) --width;
            }
            uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(int64_t(value)) : uint64_t(value);
            AppendPadded(out, UInt64ToString(magnitude), width);
            return Step::Done;
        }
        case u'u':
            AppendPadded(out, UInt64ToString(NextLow32(args)), conv.width);
            return Step::Done;
        case u'x':
            AppendPadded(out, Digits(NextLow32(args), 16, kLowerDigits), conv.width);
            return Step::Done;
        case u'X':
            AppendPadded(out, UInt64ToHex(NextLow32(args)), conv.width);
            return Step::Done;
        case u'f':
            out.Cat(DoubleToString(va_arg(args, double), conv.precision, false).Data());
            return Step::Done;
        case u's': {
            const auto* text = va_arg(args, const char16_t*);
            if (text) out.Cat(text);
            return Step::Done;
        }
        default:
            if (c >= u'0' && c <= u'9') {
                if (conv.point)
                    conv.precision = conv.precision * 10 + uint32_t(c - u'0');
                else
                    conv.width = conv.width * 10 + uint64_t(c - u'0');
            }
            // Flags, length letters and unsupported conversions are passed over.
            return Step::Continue;
    }
}

}  // namespace

void XString::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// The platform's wide printf family works on 32-bit wide characters in glibc and cannot take
// UTF-16 formats or %s arguments, so the own formatter does all the work.
void XString::FormatV(const char16_t* format, va_list args) { FormatOwn(format, args); }

void XString::FormatOwn(const char16_t* format, va_list args) {
    va_list slots;  // a local copy that the conversion helpers can advance by reference
    va_copy(slots, args);
    const XString pattern(format);
    XString out;
    bool failed = false;
    for (int32_t pos = 1; pos <= pattern.Length() && !failed;) {
        int32_t percent = pattern.Find(u'%', pos);
        if (!percent) {
            out.Cat(pattern.MidToEnd(pos).Data());
            break;
        }
        out.Cat(pattern.Mid(pos, percent - 1).Data());
        pos = percent + 1;
        Conversion conv;
        for (Step step = Step::Continue; step == Step::Continue;) {
            char16_t c = pattern.GetAt(pos);  // 0 past the end
            if (c) ++pos;
            step = Convert(c, conv, out, slots);
            failed = step == Step::Fail;
        }
    }
    va_end(slots);
    *this = failed ? u"" : out.Data();
}

XString UInt64ToHex16(uint64_t value) {
    char16_t text[17];
    for (int i = 15; i >= 0; --i, value >>= 4) text[i] = kUpperDigits[value & 0xF];
    text[16] = 0;
    return XString(text);
}

XString UInt64ToHex(uint64_t value) { return Digits(value, 16, kUpperDigits); }

XString UInt64ToString(uint64_t value) { return Digits(value, 10, kUpperDigits); }

XString DoubleToString(double value, uint32_t decimals, bool keepTrailingZeros) {
    // With 20 or more decimals even 1.0 scales past 2^64 and the point would land before the
    // first digit: clamp the decimals to 19 and the scaled value to the u64 range (such texts are
    // never used, but they must not overflow).
    constexpr uint32_t kMaxDecimals = 19;
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (decimals > kMaxDecimals) decimals = kMaxDecimals;

    bool negative = value < 0;
    if (negative) value = -value;
    double scale = 1.0;
    for (uint32_t i = 0; i < decimals; ++i) scale *= 10;
    bool lifted = value < 1.0;  // keeps a digit before the point; taken back off below
    if (lifted) value += 1.0;
    double scaled = value * scale + 0.49;  // 0.49: an exact half rounds down
    uint64_t whole = scaled < kTwoTo64 ? uint64_t(scaled) : UINT64_MAX;  // also NaN

    XString text = UInt64ToString(whole);
    text.Insert(u".", text.Length() - int32_t(decimals) + 1);
    if (lifted) --text.Data()[0];
    if (negative) text.Insert(u"-", 1);
    if (!keepTrailingZeros) {
        while (text.GetAt(AutoLength) == u'0') text.SetLength(text.Length() - 1);
        if (text.GetAt(AutoLength) == u'.') text.SetLength(text.Length() - 1);
    }
    return text;
}

double XString::ToDouble() const {
    XString copy(data);
    copy.TrimLeft();
    int32_t space = copy.Find(u' ', 1);
    if (space) copy.SetLength(space - 1);  // a unit after the number is ignored

    const char16_t* p = copy.Data();
    if (*p == u'+') ++p;
    bool negative = *p == u'-';
    if (negative) ++p;

    double whole = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p) whole = whole * 10 + (*p - u'0');
    double fraction = 0;
    if (*p == u'.') {
        // Read backwards from the end: the digits after the last non-digit make the fraction.
        const char16_t* point = p;
        for (const char16_t* q = copy.Data() + copy.Length() - 1; q > point && *q >= u'0' && *q <= u'9'; --q)
            fraction = (*q - u'0' + fraction) / 10;
    }
    double result = whole + fraction;
    return negative ? -result : result;
}
