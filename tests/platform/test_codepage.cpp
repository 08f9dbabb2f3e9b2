// Code-page conversions against Python's codecs, and the Win32 calling conventions.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/xstring.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "support/byte_builders.h"
#include "support/run_python.h"

namespace {

// Python's reference: utf-8 with "replace", cp1252 extended by the five bytes Windows maps to
// C1 controls, latin-1; UTF-16 input with lone surrogates read as U+FFFD.
constexpr const char* kReference = R"PY(
import sys
def ansi_table():
    table = {}
    for b in range(256):
        try:
            table[b] = bytes([b]).decode('cp1252')
        except UnicodeDecodeError:
            table[b] = chr(b)
    return table
ANSI = ansi_table()
ANSI_BACK = {v: k for k, v in ANSI.items()}
def wide(h):
    return bytes.fromhex(h).decode('utf-16-le', 'replace')
for line in sys.stdin:
    mode, _, h = line.strip().partition(' ')
    raw = bytes.fromhex(h)
    if mode == 'u8dec':
        out = raw.decode('utf-8', 'replace').encode('utf-16-le', 'surrogatepass')
    elif mode == 'ansidec':
        out = ''.join(ANSI[b] for b in raw).encode('utf-16-le')
    elif mode == 'l1dec':
        out = raw.decode('latin-1').encode('utf-16-le')
    elif mode == 'u8enc':
        out = wide(h).encode('utf-8')
    elif mode == 'ansienc':
        out = bytes(ANSI_BACK.get(c, ord('?')) for c in wide(h))
    elif mode == 'l1enc':
        out = wide(h).encode('latin-1', 'replace')
    print(out.hex())
)PY";

// Joins bytes in pairs, low byte first: AC 20 becomes U+20AC. The casts to uint8_t matter where
// char is signed, since a byte such as 0xAC would otherwise sign-extend and overwrite the high
// half. An odd last byte is dropped.
std::u16string Units(const std::string& utf16le) {
    std::u16string u;
    for (size_t i = 0; i + 1 < utf16le.size(); i += 2)
        u += char16_t(uint8_t(utf16le[i]) | (uint8_t(utf16le[i + 1]) << 8));
    return u;
}

// The inverse of Units, giving the byte order that the reference script decodes as utf-16-le.
std::string Utf16le(const std::u16string& u) {
    std::string s;
    for (char16_t c : u) {
        s += char(c & 0xFF);
        s += char(c >> 8);
    }
    return s;
}

struct Case {
    // The same word selects the branch in the reference script and in Ours, so a new mode needs
    // both. Ours treats any mode it does not test for as "ansienc".
    std::string mode;
    std::string input;  // bytes, or UTF-16LE for the encoders
};

// What this system makes of one case, as hex of bytes (encoders) or UTF-16LE (decoders).
std::string Ours(const Case& c) {
    // XString gets a bare pointer without a length, so a zero byte would end the input early; the
    // decoder cases therefore hold none.
    if (c.mode == "u8dec" || c.mode == "ansidec") {
        XString s(c.input.c_str(), c.mode == "u8dec");
        // Length counts UTF-16 units, hence the doubling. The units are dumped as they lie in
        // memory, which matches Python's utf-16-le on a little-endian machine.
        return testbytes::Hex(s.Data(), size_t(s.Length()) * 2);
    }
    std::u16string units = Units(c.input);
    if (c.mode == "l1dec") {
        // Latin-1 maps each byte to one unit, so the input size is room enough.
        std::u16string out(c.input.size(), 0);
        int n = platform::MultiByteToWideChar(platform::CP_LATIN1, 0, c.input.data(), int(c.input.size()),
                                              out.data(), int(out.size()));
        return testbytes::Hex(out.data(), size_t(n) * 2);
    }
    if (c.mode == "l1enc") {
        // One byte per unit is the upper bound. A surrogate pair can yield fewer: for U+1F600 and
        // "x", three units, the reference gives "?x", two bytes. Only the n bytes reported are
        // compared.
        std::string out(units.size(), 0);
        int n = platform::WideCharToMultiByte(platform::CP_LATIN1, 0, units.data(), int(units.size()), out.data(),
                                              int(out.size()), nullptr, nullptr);
        return testbytes::Hex(out.data(), size_t(n));
    }
    XString s(units.c_str());
    // The result is measured up to its terminator, and s stays in scope until the hex text is
    // built from it.
    const char* narrow = c.mode == "u8enc" ? s.ToUtf8() : s.ToAnsi();
    return testbytes::Hex(narrow, std::string(narrow).size());
}

std::vector<Case> Cases() {
    // One literal below is split before "b" because b is a hex digit and would otherwise be read
    // as part of the \x82 escape.
    std::vector<std::string> utf8 = {
        "abc", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",  // valid: é, €, U+1F600
        "\xC0\x80", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",          // overlongs
        "\xED\xA0\x80", "\xED\xBF\xBF",                                  // encoded surrogates
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xFE",          // above U+10FFFF, never-valid bytes
        "\xE2\x82", "a\xE2\x82" "b", "\xF0\x9F\x98", "\xC2",             // truncated
        "\x80", "\xBF\x80x", "\xC3\xA9\x80",                             // stray continuation bytes
    };
    // Starts at 1 because a zero would end the XString input; the bijection test below covers byte
    // 0 for the ANSI page.
    std::string allBytes;
    for (int b = 1; b < 256; ++b) allBytes += char(b);
    std::vector<std::u16string> wide = {
        u"abc", u"\u00E9\u20AC\u0160\u0178", u"\U0001F600x", u"\u0100\u4E2D",  // pairs, outside cp1252
        std::u16string(1, char16_t(0xD800)) + u"a", std::u16string(1, char16_t(0xDC00)),  // lone surrogates
        u"\u0081\u008D\u008F\u0090\u009D\u00FF",
    };
    std::vector<Case> cases;
    for (const auto& s : utf8) cases.push_back({"u8dec", s});
    cases.push_back({"u8dec", allBytes});
    cases.push_back({"ansidec", allBytes});
    cases.push_back({"l1dec", allBytes});
    for (const auto& w : wide)
        for (const char* mode : {"u8enc", "ansienc", "l1enc"}) cases.push_back({mode, Utf16le(w)});
    return cases;
}

// All cases go to a single Python run, one per line, and the answers are matched to them purely by
// order.
TEST(CodePage, ConversionsAgreeWithPythonCodecs) {
    std::vector<Case> cases = Cases();
    std::ostringstream input;
    for (const Case& c : cases) input << c.mode << ' ' << testbytes::Hex(c.input.data(), c.input.size()) << '\n';
    std::string output;
    ASSERT_TRUE(RunPython(kReference, input.str(), output)) << output;
    std::istringstream lines(output);
    std::string expected;
    for (const Case& c : cases) {
        // A missing line stops the test, since expected would no longer belong to this case.
        ASSERT_TRUE(std::getline(lines, expected)) << "python gave too few lines";
        EXPECT_EQ(Ours(c), expected) << c.mode << " of " << testbytes::Hex(c.input.data(), c.input.size());
    }
}

TEST(CodePage, AnsiIsABijectionOverAllBytes) {
    for (int b = 0; b < 256; ++b) {
        char in = char(b);
        char16_t unit = 0;
        ASSERT_EQ(platform::MultiByteToWideChar(platform::CP_ACP, 0, &in, 1, &unit, 1), 1);
        char back = 0;
        // Starts at 1 so that the 0 expected below can only come from the call having written it.
        platform::BOOL usedDefault = 1;
        ASSERT_EQ(platform::WideCharToMultiByte(platform::CP_ACP, 0, &unit, 1, &back, 1, nullptr, &usedDefault), 1);
        // Without the cast a signed char would turn 0x80 into -128 and fail against 128.
        EXPECT_EQ(uint8_t(back), b);
        EXPECT_EQ(usedDefault, 0);
    }
}

TEST(CodePage, Win32CallingConventions) {
    using namespace platform;
    char16_t out[8];
    // -1 converts the terminator and counts it; a null buffer measures.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);
    SetLastError(1234);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, out, 8), 3);
    // The third unit counted is the converted terminator.
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(GetLastError(), 1234u) << "success must not touch the last error";
    // Too small a buffer gives 0 and ERROR_INSUFFICIENT_BUFFER.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcd", 4, out, 3), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // A length of 0 and an unknown code page are invalid parameters.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 0, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Length and buffer are valid here, which leaves the code page as the only reason to refuse.
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "ab", 2, out, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    char narrow[8];
    const char16_t euroAndHan[] = u"\u20AC\u4E2D";
    BOOL usedDefault = 0;
    // The euro sign is 0x80 in cp1252, while the Han character has no place there and becomes the
    // given "#". With the terminator that makes 3 bytes, and usedDefault reports the substitution.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, euroAndHan, -1, narrow, 8, "#", &usedDefault), 3);
    EXPECT_EQ(std::string(narrow), "\x80#");
    EXPECT_EQ(usedDefault, 1);
    // Three UTF-8 bytes for each of the two characters plus the terminator make 7, so the 6-byte
    // buffer in the next call is short by just the terminator and still fails.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, euroAndHan, -1, nullptr, 0, nullptr, nullptr), 7);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, euroAndHan, -1, narrow, 6, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // UTF-8 takes no default character, as on Windows.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, euroAndHan, -1, narrow, 8, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
