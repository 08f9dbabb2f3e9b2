// XPlaylist: M3U and PLS texts into entries, line ends, byte-order marks, path rule and keys.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/xplaylist.h"

namespace {

// A playlist body as the fetch hands it over.
struct Block {
    XByteBuffer bytes;
    // The length is passed along, so the buffer gets exactly the text's bytes, without a
    // terminating NUL.
    explicit Block(const std::string& text) { bytes.Assign(text.data(), text.size()); }
    // A temporary Block lives until the end of the full expression, so the reference is valid
    // during the load call it is passed to, but not after it.
    operator const XByteBuffer&() const { return bytes; }  // NOLINT: reads like the buffer it wraps
};

// An entry as "key=value|key=value", fields in their order; characters past ASCII as \uXXXX.
std::string Show(const XFieldList& entry) {
    std::string out;
    for (int64_t i = 0; i < entry.Count(); ++i) {
        if (i) out += '|';
        for (const XString* s : {&entry.At(i)->key, &entry.At(i)->value}) {
            for (int32_t c = 0; c < s->Length(); ++c) {
                char16_t ch = s->Data()[c];
                // The escape and its terminator take 7 bytes, as a char16_t has at most four hex
                // digits.
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(ch));
                out += ch < 0x80 ? std::string(1, char(ch)) : std::string(hex);
            }
            if (s == &entry.At(i)->key) out += '=';
        }
    }
    return out;
}

std::vector<std::string> Entries(const XPlaylist& list) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < list.Count(); ++i) out.push_back(Show(*list.At(i)));
    return out;
}

// ok is what the load returns. entries are in Show's form, so the order of fields counts:
// filename, length, title, also where a PLS text names the title before the length.
struct Case {
    const char* what;
    std::string text;
    bool ok;
    std::vector<std::string> entries;
};

TEST(XPlaylist, M3U) {
    // Values from #EXTINF wait for the next file line and are then used up; a blank line drops
    // them. Seconds become milliseconds in 32 bits, with -1 kept as it is: 3000000 * 1000 =
    // 3000000000, less 4294967296, gives -1294967296. One leading backslash is cut from a path,
    // two are kept. A line with # that is neither tag names a file like any other.
    const Case cases[] = {
        {"extended entry", "#EXTM3U\r\n#EXTINF:215,Artist - Title\r\nhttp://host/a.mp3\r\n", true,
         {"filename=http://host/a.mp3|length=215000|title=Artist - Title"}},
        {"stream without duration", "#EXTINF:-1,Radio\nhttp://r/live\n", true,
         {"filename=http://r/live|length=-1|title=Radio"}},
        {"blank line drops pending values, last line without end", "#EXTINF:215,Title\n\na.mp3", true,
         {"filename=a.mp3"}},
        {"path rule, CR line ends", "\\music\\a.mp3\r\\\\server\\share\\a.mp3\rC:\\music\\a.mp3\rrtsp://host/x\r# a comment\r",
         true,
         {"filename=music\\a.mp3", "filename=\\\\server\\share\\a.mp3", "filename=C:\\music\\a.mp3",
          "filename=rtsp://host/x", "filename=# a comment"}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF#EXTM3U\n#EXTINF:10,x\nhttp://h/a\n", true,
         {"filename=http://h/a|length=10000|title=x"}},
        {"spaces trimmed, not tabs; title after the first comma as written",
         "  #EXTINF: 7 ,  Spaced , more  \n  x.mp3  \n\ty.mp3\n", true,
         {"filename=x.mp3|length=7000|title=  Spaced , more", "filename=\ty.mp3"}},
        {"tags in any case and place; a later #EXTINF without comma keeps the title",
         "a.mp3\n#extm3u\n#EXTINF:5,First\n#ExtInf:9\nb.mp3\n#EXTINF:,\nc.mp3\n", true,
         {"filename=a.mp3", "filename=b.mp3|length=9000|title=First", "filename=c.mp3|length=0"}},
        {"a value goes to one entry only", "#EXTINF:3,One\nx\ny\n", true, {"filename=x|length=3000|title=One", "filename=y"}},
        {"bytes widened alone in the ANSI code page", "\xE9t\xE9.mp3\n\xC3\xA9.mp3\n\x80.mp3\n", true,
         {"filename=\\u00E9t\\u00E9.mp3", "filename=\\u00C3\\u00A9.mp3", "filename=\\u20AC.mp3"}},
        {"32-bit milliseconds wrap", "#EXTINF:3000000,Long\nz\n", true, {"filename=z|length=-1294967296|title=Long"}},
        {"empty text", "", true, {}},
        {"only tags and blank lines", "#EXTM3U\r\n\r\n#EXTINF:1,x\r\n", true, {}},
    };
    for (const Case& c : cases) {
        XPlaylist list;
        EXPECT_EQ(list.LoadM3U(Block(c.text)), c.ok) << c.what;
        EXPECT_EQ(Entries(list), c.entries) << c.what;
    }
}

TEST(XPlaylist, PLS) {
    // The load fails only when there is no [playlist] line; a missing or non-positive count
    // succeeds with no entries. A key's first line counts even if it is empty, so "Title1=" hides
    // the later "Title1=late". Entries come in number order, not line order, and a number without
    // a file gives no entry. A length that isn't a number becomes 0.
    const Case cases[] = {
        {"numbered keys", "[Playlist]\nNumberOfEntries=2\nFile1=http://host/one\nTitle1=One\nLength1=-1\nFile2=two.mp3\nLength2=30\n",
         true, {"filename=http://host/one|length=-1|title=One", "filename=two.mp3|length=30000"}},
        {"no NumberOfEntries", "[playlist]\nFile1=a.mp3\n", true, {}},
        {"NumberOfEntries not above 0", "[playlist]\nNumberOfEntries=0\nFile1=a\n[playlist]\nnumberofentries=-3\n", true, {}},
        {"no [playlist] line", "NumberOfEntries=1\nFile1=a.mp3\n", false, {}},
        {"missing entries leave no gap", "[playlist]\nNumberOfEntries=3\nFile1=one\nFile3=three\nTitle2=lost\n", true,
         {"filename=one", "filename=three"}},
        {"key case, section anywhere, path rule", "numberofentries=1\nFILE1=\\rel\\x.mp3\ntitle1=T\n[PLAYLIST]", true,
         {"filename=rel\\x.mp3|title=T"}},
        {"first line wins, File10 is not File1, no leading zeros, number order",
         "[playlist]\nNumberOfEntries=10\nFile10=ten\nFile01=zero\nFile1=one\nFile1=again\nTitle1=\nTitle1=late\n", true,
         {"filename=one", "filename=ten"}},
        {"entries past the count are ignored", "[playlist]\nNumberOfEntries=1\nFile1=a\nFile2=b\n", true, {"filename=a"}},
        {"empty file skipped; a space before = hides a key", "[playlist]\nNumberOfEntries=2\nFile1=\nFile2 =b\nTitle2=t\n", true,
         {}},
        {"lines trimmed, CR LF and CR ends, last line without end",
         "  [playlist]  \r\n NumberOfEntries=2 \r\r\n\r File1=a.mp3 \rFile2=b.mp3\r\nLength2=x", true,
         {"filename=a.mp3", "filename=b.mp3|length=0"}},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF[playlist]\r\nNumberOfEntries=1\r\nFile1=http://h/s\r\n", true,
         {"filename=http://h/s"}},
        {"empty text", "", false, {}},
        {"only blank lines", "\r\n  \n\r", false, {}},
    };
    for (const Case& c : cases) {
        XPlaylist list;
        EXPECT_EQ(list.LoadPLS(Block(c.text)), c.ok) << c.what;
        EXPECT_EQ(Entries(list), c.entries) << c.what;
    }
}

// A remote server chooses the count; looking up every number up to it would never end.
TEST(XPlaylist, PLSCountFarBeyondItsLinesIsCheap) {
    XPlaylist list;
    const auto start = std::chrono::steady_clock::now();
    // The count and one File number are the largest int64_t, which must still work.
    // 99999999999999999999 doesn't fit in 64 bits: wrapped, it would be 7766279631452241919, which
    // is below the count, and would show up between first and last. So such a number has to be
    // dropped.
    ASSERT_TRUE(list.LoadPLS(Block("[playlist]\nNumberOfEntries=9223372036854775807\nFile9223372036854775807=last\n"
                                   "File1=first\nFile99999999999999999999=wrapped\n")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"filename=first", "filename=last"}));
}

TEST(XPlaylist, EachLoadReplacesTheEntries) {
    XPlaylist list;
    ASSERT_TRUE(list.LoadM3U(Block("a\nb\n")));
    ASSERT_EQ(list.Count(), 2);
    // The entry added last is the current one after a load.
    EXPECT_EQ(list.Current(), list.At(1));
    EXPECT_EQ(list.At(1)->GetFilename(), u"b");
    // Without a [playlist] line the load fails, and the old entries are gone all the same, so a
    // caller can't fall back on them.
    EXPECT_FALSE(list.LoadPLS(Block("a\n")));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Current(), nullptr);
}

TEST(XPlaylist, FindPrefixedLine) {
    XStringList lines;
    for (const char16_t* l : {u"Key=", u"KEY=two", u"other=x"}) lines.Add(l);
    // Prefixes match in any case, and the text behind the prefix comes back. An empty result means
    // either a line with nothing after the prefix or no such line, and the caller can't tell
    // which.
    EXPECT_EQ(FindPrefixedLine(u"key=", lines), u"");  // the first match is the line equal to the prefix
    EXPECT_EQ(FindPrefixedLine(u"OTHER=", lines), u"x");
    EXPECT_EQ(FindPrefixedLine(u"none=", lines), u"");
}

}  // namespace
