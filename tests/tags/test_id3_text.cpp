// Frame text: decoding the four encodings, walking and counting strings, writing text,
// and the URL behind a WXXX description.
#include <gtest/gtest.h>

#include "tags/id3_support.h"
#include "tags/id3v2/id3_text.h"

using namespace id3parser;
using namespace id3test;

namespace {

frame Frame(const char* id, const std::string& body) { return frame{Id(id), Bytes(body)}; }
// Chosen for string literals, whose array type keeps the length. Through the overload above, a
// literal such as "\0en" would be converted from a pointer and end up empty.
template <size_t N>
frame Frame(const char* id, const char (&body)[N]) {
    // Lit yields a std::string, so this call goes to the overload above and does not recurse.
    return Frame(id, Lit(body));
}

// Compared with std::string results, so the contents count and not the pointer.
const char* kError = "<error>";

// Text decoded before an exception is discarded: the caller sees either the complete result or
// kError.
std::string Decode(uint8_t encoding, const std::string& bytes, bool strict) {
    std::string out;
    try {
        decodeText(out, encoding, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), strict);
    } catch (const parseError&) {
        return kError;
    }
    return out;
}

TEST(Id3Text, DecodeOneString) {
    // Each input is decoded twice. Strict mode refuses what lenient mode guesses at: non-ASCII
    // bytes in encoding 0, a missing byte order mark in encoding 1, ill-formed UTF-8 in encoding
    // 3. In the surrogate row the little-endian units are D83D and DE03, which join to U+1F603 and
    // so give one 4-byte UTF-8 sequence. Decoding stops at the first terminator, which is why B
    // does not show up in the results.
    struct {
        uint8_t encoding;
        std::string bytes;
        const char* lenient;
        const char* strict;
    } cases[] = {
        {0, Lit("A\xE9\0B"), "A\xC3\xA9", kError},           // ANSI code page, not ASCII
        {0, Lit("A\x80"), "A\xE2\x82\xAC", kError},           // Windows-1252's euro sign
        {0, "plain", "plain", "plain"},
        {1, Lit("\xFE\xFF\0A\0\0\0B"), "A", "A"},             // big-endian mark
        {1, Lit("\xFF\xFE" "A\0\0\0B\0"), "A", "A"},          // little-endian mark
        {1, Lit("A\0"), "A", kError},                          // no mark
        {1, "", "", kError},
        {1, Lit("\xFF\xFE" "A\0B"), "A", "A"},                 // the odd last byte is no unit
        {1, Lit("\xFF\xFE\x3D\xD8\x03\xDE"), "\xF0\x9F\x98\x83", "\xF0\x9F\x98\x83"},  // surrogate pair
        {2, Lit("\0A\0\xE9\0\0\0B"), "A\xC3\xA9", "A\xC3\xA9"},
        {3, Lit("\xC3\x28"), "\xC3\x83(", kError},            // ill-formed: taken as ANSI text
        {3, Lit("\xE2\x98\x83\0x"), "\xE2\x98\x83", "\xE2\x98\x83"},
        {4, "x", kError, kError},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Decode(c.encoding, c.bytes, false), c.lenient) << int(c.encoding) << " " << c.bytes;
        EXPECT_EQ(Decode(c.encoding, c.bytes, true), c.strict) << int(c.encoding) << " " << c.bytes;
    }
}

// Strings 0..n of a frame read with one cursor, plus the count, or kError.
std::string Walk(const frame& f, uint64_t upTo) {
    try {
        // The count and the walk can disagree. For the text a 00 00 b the count is 3, as each
        // terminator counts, yet the walk finds just a and b, and index 2 yields an empty string
        // instead of an exception.
        std::string out = std::to_string(stringCount(f)) + ":", s;
        stringCursor cursor;
        for (uint64_t i = 0; i <= upTo; ++i) {
            getString(f, false, s, i, cursor);
            out += "[" + s + "]";
        }
        return out;
    } catch (const parseError&) {
        return kError;
    }
}

TEST(Id3Text, StringsOfAFrame) {
    struct {
        frame f;
        uint64_t upTo;
        std::string expected;
    } cases[] = {
        {Frame("TXXX", Lit("\0a\0\0b")), 2, "3:[a][b][]"},           // a run of terminators separates once
        {Frame("TPE1", Lit("\x03" "a\0b\0")), 2, "2:[a][b][]"},
        {Frame("TPE1", Lit("\x01\xFF\xFE" "a\0\0\0\xFF\xFE" "b\0")), 1, "2:[a][b]"},
        {Frame("TPE1", Lit("\x02\0a\0\0\0b")), 1, "2:[a][b]"},
        {Frame("COMM", Lit("\0eng\0text")), 1, "2:[][text]"},
        {Frame("COMM", "\0en"), 0, kError},
        {Frame("COMM", Lit("\0eng")), 0, "0:[]"},
        {Frame("TIT2", Lit("\0")), 0, "0:[]"},
        {Frame("TIT2", ""), 0, kError},
        {Frame("TIT2", "\x04x"), 0, kError},
        {Frame("USLT", Lit("\x01" "deu\xFF\xFE\0\0\xFF\xFE" "l\0")), 1, "2:[][l]"},
    };
    for (auto& c : cases) EXPECT_EQ(Walk(c.f, c.upTo), c.expected);

    // Going back resets the cursor; more than 1024 terminators is malformed.
    frame f = Frame("TPE1", Lit("\0a\0b\0c"));
    stringCursor cursor;
    std::string s;
    // The cursor is now at string 2, so the next call asks for an earlier string than the one it
    // stands on.
    getString(f, false, s, 2, cursor);
    EXPECT_EQ(s, "c");
    getString(f, false, s, 0, cursor);
    EXPECT_EQ(s, "a");
    // The first zero is the encoding byte, so 1026 bytes hold 1025 terminators and 1025 bytes hold
    // the permitted 1024.
    EXPECT_THROW(stringCount(Frame("TPE1", std::string(1026, '\0'))), parseError);
    EXPECT_EQ(stringCount(Frame("TPE1", std::string(1025, '\0'))), 1024u);
}

TEST(Id3Text, WritingText) {
    frame tit2{frameId("TIT2"), {}}, comm{frameId("COMM"), {}};
    setText(tit2, "A", kEncodingUtf16);
    EXPECT_EQ(tit2.body, Bytes(Lit("\x01\xFF\xFE" "A\0\0\0")));
    setText(comm, "A", kEncodingUtf16);
    // No encoding is passed: appendText takes it from the first byte of the body. In UTF-16 each
    // string gets its own byte order mark and terminator, and the language "eng" is written once,
    // by setText.
    appendText(comm, "B");
    EXPECT_EQ(comm.body, Bytes(Lit("\x01" "eng\xFF\xFE" "A\0\0\0\xFF\xFE" "B\0\0\0")));
    setText(tit2, "\xC3\xA9\xE2\x82\xAC", kEncodingAnsi);
    EXPECT_EQ(tit2.body, Bytes(Lit("\0\xE9\x80\0")));
    setText(tit2, "\xE2\x98\x83", kEncodingUtf8);
    appendText(tit2, "x");
    EXPECT_EQ(tit2.body, Bytes(Lit("\x03\xE2\x98\x83\0x\0")));

    frame trck{frameId("TRCK"), {}};
    setAnsiText(trck, "12/5");
    EXPECT_EQ(trck.body, Bytes(Lit("\0" "12/5\0")));

    frame f{frameId("TIT2"), Bytes("\x01keep")};
    // Encoding 2 can be read but not written, so it is refused just like the unknown encoding 4.
    EXPECT_THROW(setText(f, "A", kEncodingUtf16BE), writeError);
    EXPECT_THROW(setText(f, "A", 4), writeError);
    EXPECT_EQ(f.body, Bytes("\x01keep"));  // a refused encoding leaves the body alone
    // An empty body has no encoding byte to go by, and 2 and 4 are not writable. The fault lies in
    // the existing frame, hence parseError and not writeError.
    for (const char* body : {"", "\x02", "\x04"}) {
        frame g = Frame("TIT2", body);
        EXPECT_THROW(appendText(g, "B"), parseError) << int(body[0]);
    }
}

// Each written string reads back through getString, in every writable encoding. An empty
// string survives only in UTF-16, where its byte order mark keeps it apart from a terminator
// run; in 8-bit text the run rule swallows it.
TEST(Id3Text, WrittenStringsReadBack) {
    // The values have to exist in each encoding tried, including the Windows-1252 code page, which
    // has the euro sign at 0x80. A snowman, for instance, would not survive there.
    const std::vector<std::string> values = {"plain", "", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"};
    for (uint8_t encoding : {kEncodingAnsi, kEncodingUtf16, kEncodingUtf8}) {
        std::vector<std::string> expected = values;
        // Takes out the empty string at index 1, so the indexes read back below are those of the
        // shortened list.
        if (encoding != kEncodingUtf16) expected.erase(expected.begin() + 1);
        for (const char* id : {"TXXX", "COMM"}) {
            frame f = Frame(id, "");
            setText(f, values[0], encoding);
            for (size_t i = 1; i < values.size(); ++i) appendText(f, values[i]);
            const bool strict = encoding != kEncodingAnsi;  // strict ANSI text is ASCII only
            std::vector<std::string> read(expected.size());
            stringCursor cursor;
            for (size_t i = 0; i < read.size(); ++i) getString(f, strict, read[i], i, cursor);
            EXPECT_EQ(read, expected) << int(encoding) << id;
        }
    }
}

std::string Url(const std::string& body) {
    std::string out;
    try {
        urlAfterDescription(Frame("WXXX", body), out);
    } catch (const parseError&) {
        return kError;
    }
    return out;
}

TEST(Id3Text, UrlAfterDescription) {
    // The encoding byte applies to the description alone. The URL behind it is single-byte text
    // even after UTF-16, so E9 becomes C3 A9.
    EXPECT_EQ(Url(Lit("\x01\xFF\xFE" "d\0\0\0http://\xE9")), "http://\xC3\xA9");
    EXPECT_EQ(Url(Lit("\x01\xFF\xFE" "d\0\0u")), kError);  // 00 00 straddling two units is no terminator
    // Seen in pairs after the mark, the bytes are d 00, 00 u, 00 00. The third pair is the
    // terminator, and the URL starts right behind it.
    EXPECT_EQ(Url(Lit("\x01\xFF\xFE" "d\0\0u\0\0x")), "x");
    EXPECT_EQ(Url(Lit("\0desc\0http://a\0junk")), "http://a");
    // A terminated description with nothing behind it is an empty URL, whereas a missing
    // terminator, as on the next line, is an error.
    EXPECT_EQ(Url(Lit("\x03\0")), "");
    EXPECT_EQ(Url(Lit("\0description")), kError);
    EXPECT_EQ(Url(""), kError);
    EXPECT_EQ(Url("\x01x"), kError);
    EXPECT_EQ(Url(Lit("\x04\0u")), kError);
}

TEST(Id3Text, Conversions) {
    EXPECT_TRUE(isValidUtf8(reinterpret_cast<const uint8_t*>("\xE2\x98\x83"), 3));
    EXPECT_TRUE(isValidUtf8(reinterpret_cast<const uint8_t*>(""), 0));
    EXPECT_FALSE(isValidUtf8(reinterpret_cast<const uint8_t*>("\xED\xA0\x80"), 3));  // an encoded surrogate
    EXPECT_FALSE(isValidUtf8(reinterpret_cast<const uint8_t*>("\xC0\xAF"), 2));      // overlong
    // The euro sign has no place in Latin-1 and turns into a question mark, while the ANSI code
    // page below stores it as 0x80.
    EXPECT_EQ(utf8ToLatin1("\xC3\xA9\xE2\x82\xAC"), "\xE9?");
    EXPECT_EQ(utf8ToAnsi("\xC3\xA9\xE2\x82\xAC"), "\xE9\x80");
    EXPECT_EQ(utf8ToWide("a\xE2\x98\x83"), u"a\u2603");
    EXPECT_EQ(wideToUtf8(u"a\u2603"), "a\xE2\x98\x83");
    // In Latin-1, 0x80 is the control character U+0080 and not the euro sign. The zero byte ends
    // the text although the length of 4 reaches past it.
    EXPECT_EQ(latin1ToUtf8(reinterpret_cast<const uint8_t*>("\x80\xE9\0x"), 4), "\xC2\x80\xC3\xA9");
    // The length counts 16-bit units, not bytes: 2 covers the four bytes 26 03 00 61.
    EXPECT_EQ(utf16beToUtf8(reinterpret_cast<const uint8_t*>("\x26\x03\0a"), 2), "\xE2\x98\x83" "a");

    char16_t units[4];
    EXPECT_EQ(mbToWide(kCodePageUtf8, units, 4, "abcdef", 6), 0u);  // does not fit: nothing
    EXPECT_EQ(mbToWide(kCodePageUtf8, units, 4, "abc", 3), 3u);
    // A capacity of 0 gives 0, unlike the Windows function MultiByteToWideChar, where it asks for
    // the size needed.
    EXPECT_EQ(mbToWide(kCodePageUtf8, units, 0, "abc", 3), 0u);
    char bytes[3];
    EXPECT_EQ(wideToMb(kCodePageLatin1, bytes, 3, u"ab", 2), 2u);
    // The string is built from the returned length, as the result count does not include a
    // terminator.
    EXPECT_EQ(std::string(bytes, 2), "ab");
}

}  // namespace
