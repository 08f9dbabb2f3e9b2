// Formatting, number text and text-to-double tables, checked against the C library where it agrees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/xstring.h"

namespace {

// Checks XString's formatting and number conversions against fixed tables, and against snprintf
// and strtod where both sides follow the same rules. Narrow turns a result into a std::string for
// comparison and shows each unit from 128 up as "?", so it suits ASCII results only. Wide goes the
// other way for formats and numbers built at run time. The random tests use fixed seeds.
std::string Narrow(const XString& s) {
    std::string out;
    for (int32_t i = 0; i < s.Length(); ++i) out += s.Data()[i] < 128 ? char(s.Data()[i]) : '?';
    return out;
}

// Widens char by char without decoding, which is right for ASCII input only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The string starts with old text, so a format that is rejected must actively empty it; otherwise
// "stale" would show in the result.
template <class... Args>
std::string Formatted(const char16_t* format, Args... args) {
    XString s(u"stale");
    s.Format(format, args...);
    return Narrow(s);
}

TEST(Format, OwnConversions) {
    EXPECT_EQ(Formatted(u"%s%s%d.tmp", u"C:\\tmp\\", u"sv", 7), "C:\\tmp\\sv7.tmp");
    // A width pads with zeros even without a 0 flag. The sign counts towards it, so -42 in width 5
    // is "-0042", and a longer number is not cut.
    EXPECT_EQ(Formatted(u"%5d|%5d|%5i", 42, -42, 123456), "00042|-0042|123456");
    EXPECT_EQ(Formatted(u"%d|%d", INT32_MIN, 0), "-2147483648|0");
    EXPECT_EQ(Formatted(u"%x|%X|%u", -1, 0xBEEFu, -1), "ffffffff|BEEF|4294967295");
    // Trailing zeros are dropped, so 2.5 with two decimals stays "2.5". Without a precision five
    // decimals come out here; the C library would print 3.141593.
    EXPECT_EQ(Formatted(u"%f|%.2f|%.2f|%.0f", 3.14159265, 3.14159265, 2.5, 2.5), "3.14159|3.14|2.5|2");
    EXPECT_EQ(Formatted(u"%10.2f", 1.5), "1.5");  // width is ignored for %f
    EXPECT_EQ(Formatted(u"100%%", 0), "100%");
    EXPECT_EQ(Formatted(u"[%s][%s]", static_cast<const char16_t*>(nullptr), u""), "[][]");
    // Flags, lengths and unsupported letters are passed over until a conversion or a "%".
    EXPECT_EQ(Formatted(u"%-ld|%+hu|%c d|%c%d", 5, 6, 7), "5|6|7|%d");
    EXPECT_EQ(Formatted(u"%I64d", 7), "0000000000000000000000000000000000000000000000000000000000000007");
    EXPECT_EQ(Formatted(u"%d", int64_t(0x100000005)), "5");  // low 32 bits of the slot
    EXPECT_EQ(Formatted(u"no conversions"), "no conversions");
    EXPECT_EQ(Formatted(u""), "");
    // A format that ends inside a conversion, or two points in one, gives the empty string.
    EXPECT_EQ(Formatted(u"abc %", 1), "");
    EXPECT_EQ(Formatted(u"abc %5", 1), "");
    EXPECT_EQ(Formatted(u"abc %1.2.3f", 1.0), "");

    XString wide;
    wide.Format(u"%s=%d", u"\u00E9\U0001F600", 1);
    // Compared as UTF-16, because Narrow would turn é and both halves of the surrogate pair into
    // "?".
    EXPECT_EQ(std::u16string(wide.Data()), u"\u00E9\U0001F600=1");
}

TEST(Format, LongResults) {
    std::u16string piece(3000, u'q');
    XString s;
    // The result has 2 * 3000 + 4 = 6004 characters, far beyond the initial capacity of a string.
    s.Format(u"<%s><%s>", piece.c_str(), piece.c_str());
    EXPECT_EQ(std::u16string(s.Data()), u"<" + piece + u"><" + piece + u">");
}

// Zero-padded integers print as the C library's %0Nd, %0Nu and %0Nx do.
TEST(Format, ZeroPaddedIntegersMatchTheCLibrary) {
    const int32_t values[] = {0, 1, -1, 9, 10, -10, 255, 65535, -65536, 1000000, INT32_MAX, INT32_MIN};
    for (int width : {0, 1, 2, 5, 11, 15}) {
        for (int32_t v : values) {
            // The widest line just fits: four numbers of 15 characters, three bars and the NUL
            // make 64. A larger width in the loop needs a larger buffer, or snprintf cuts the
            // expected text.
            char expected[64];
            std::snprintf(expected, sizeof expected, "%0*d|%0*u|%0*x|%0*X", width, v, width, unsigned(v), width,
                          unsigned(v), width, unsigned(v));
            // The width is written into the format without a 0 flag, since the own formatter pads
            // with zeros anyway; snprintf needs the flag.
            std::u16string format = Wide("%" + std::to_string(width) + "d|%" + std::to_string(width) + "u|%" +
                                         std::to_string(width) + "x|%" + std::to_string(width) + "X");
            EXPECT_EQ(Formatted(format.c_str(), v, v, v, v), expected) << width << " " << v;
        }
    }
}

TEST(NumberText, HexAndDecimal) {
    EXPECT_EQ(Narrow(UInt64ToHex16(0)), "0000000000000000");
    EXPECT_EQ(Narrow(UInt64ToHex16(0xABCDEF0123456789ull)), "ABCDEF0123456789");
    EXPECT_EQ(Narrow(UInt64ToHex16(0xFFull)), "00000000000000FF");
    EXPECT_EQ(Narrow(UInt64ToHex(0)), "0");
    EXPECT_EQ(Narrow(UInt64ToHex(255)), "FF");
    EXPECT_EQ(Narrow(UInt64ToHex(UINT64_MAX)), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(Narrow(UInt64ToString(0)), "0");
    EXPECT_EQ(Narrow(UInt64ToString(UINT64_MAX)), "18446744073709551615");
    std::mt19937_64 random(7);
    for (int i = 0; i < 200; ++i) {
        // The growing shift yields numbers of every bit length, short ones included. It stays at
        // 63 or below because shifting a 64-bit value by 64 is undefined.
        uint64_t v = random() >> (i % 64);
        char hex[32], dec[32];
        std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(v));
        std::snprintf(dec, sizeof dec, "%llu", static_cast<unsigned long long>(v));
        EXPECT_EQ(Narrow(UInt64ToHex(v)), hex);
        EXPECT_EQ(Narrow(UInt64ToString(v)), dec);
    }
}

TEST(NumberText, DoubleToString) {
    struct Case {
        double value;
        uint32_t decimals;
        bool keep;
        const char* expected;
    };
    // With keep set, the zeros and the point stay, even in "100."; without it both go, but zeros
    // before the point remain, as in "1230". The halves listed here round down: 0.125 gives
    // "0.12". A negative value that rounds to zero keeps its minus sign, while -0.0 itself prints
    // without one.
    const Case cases[] = {
        {1.5, 2, true, "1.50"},     {1.5, 2, false, "1.5"},     {2.0, 2, false, "2"},
        {100, 0, false, "100"},     {100, 0, true, "100."},     {2.5, 0, false, "2"},
        {2.6, 0, false, "3"},       {0.125, 2, true, "0.12"},   {0.996, 2, true, "1.00"},
        {-0.001, 2, true, "-0.00"}, {-0.001, 2, false, "-0"},   {0, 2, true, "0.00"},
        {0, 2, false, "0"},         {0, 0, true, "0."},         {-0.0, 1, true, "0.0"},
        {-6.54, 2, true, "-6.54"},  {10.05, 1, false, "10"},    {1230, 1, false, "1230"},
        {0.5, 1, false, "0.5"},     {-12.345678, 3, true, "-12.346"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Narrow(DoubleToString(c.value, c.decimals, c.keep)), c.expected)
            << c.value << " " << c.decimals << " " << c.keep;
}

TEST(NumberText, DoubleToStringManyDecimalsStaysInBounds) {
    for (uint32_t decimals : {18u, 19u, 20u, 25u, 40u}) {
        for (double v : {0.0, 0.5, 1.0, -3.25, 123456.789, 1e300, double(INFINITY), double(NAN)}) {
            XString text = DoubleToString(v, decimals, true);
            // Even infinity and NaN must give text with a point when the zeros are kept. The
            // length limit of 22 means that 40 requested decimals are not all written.
            EXPECT_NE(text.Find(u'.', 1), 0) << decimals << " " << v;
            EXPECT_LE(text.Length(), 22);
        }
    }
    EXPECT_EQ(Narrow(DoubleToString(0.25, 19, false)), "0.25");
}

// Away from the half-way points, the own rounding agrees with the C library's %.Nf.
TEST(NumberText, DoubleToStringMatchesTheCLibraryAwayFromHalves) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> magnitude(-6, 6);
    int compared = 0;
    for (int i = 0; i < 3000; ++i) {
        // Values run from about 0.000001 to 1000000 with alternating signs. The decimals repeat
        // every seven rounds, an odd number, so each count meets both signs.
        double v = std::pow(10.0, magnitude(random)) * (i % 2 ? -1 : 1);
        uint32_t decimals = uint32_t(i % 7);
        double scaled = std::fabs(v) * std::pow(10.0, decimals);
        double fraction = scaled - std::floor(scaled);
        // Near a half the two roundings may differ: 2.5 without decimals has fraction 0.5 and is
        // skipped.
        if (fraction > 0.47 && fraction < 0.53) continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.*f", int(decimals), v);
        std::string ours = Narrow(DoubleToString(v, decimals, true));
        if (decimals == 0) ours.pop_back();  // our text keeps its point
        EXPECT_EQ(ours, expected) << v << " " << decimals;
        ++compared;
    }
    // Makes sure the skipping above has not left the comparison nearly empty.
    EXPECT_GT(compared, 2000);
}

TEST(NumberText, ToDouble) {
    struct Case {
        const char16_t* text;
        double expected;
    };
    // A space ends the number and keeps what was read, as in "-6.54 dB". A letter among the
    // decimals drops those before it: "1.5x" gives 1 and "1.2x34" gives 1.34. A plus may precede a
    // minus, but "-+2" gives 0.
    const Case cases[] = {
        {u"-6.54 dB", -6.54}, {u"+1.23", 1.23}, {u".5", 0.5},      {u"12a", 12},   {u"1.5x", 1},
        {u"   42", 42},       {u"", 0},         {u"abc", 0},       {u"7.", 7},     {u"1.2x34", 1.34},
        {u"3 .5", 3},         {u"+-2.5", -2.5}, {u"-+2", 0},       {u"0.0001", 0.0001},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(XString(c.text).ToDouble(), c.expected) << "case " << (&c - cases);
    // A lone minus gives negative zero. It compares equal to 0, so only the sign bit can show it.
    EXPECT_TRUE(std::signbit(XString(u"-").ToDouble()));
}

TEST(NumberText, ToDoubleAgreesWithStrtod) {
    std::mt19937_64 random(3);
    for (int i = 0; i < 500; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", int(i % 9), (double(random() % 2000000) - 1000000) / 997.0);
        double expected = std::strtod(text, nullptr);
        // Allows a small relative error, as strtod rounds more exactly than digit-by-digit
        // arithmetic can. The absolute part keeps the limit above zero when the expected value is
        // 0.
        EXPECT_NEAR(XString(Wide(text).c_str()).ToDouble(), expected, std::fabs(expected) * 1e-14 + 1e-15) << text;
    }
}

}  // namespace
