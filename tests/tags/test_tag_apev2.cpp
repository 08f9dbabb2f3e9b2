// TagAPEv2: APEv1 and APEv2 tags read and written, checked byte for byte against mutagen and read
// back by mutagen and exiftool; damaged tags and failed writes leave the file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "platform/handle_io.h"
#include "support/byte_builders.h"
#include "tags/tag_apev2.h"
#include "tags/tag_support.h"

using namespace tagtest;
using testbytes::Hex;
using testbytes::Le32;

namespace {

// The size field counts the value alone, not the key or its NUL: Item("A", "a") states 1 and takes
// 4 + 4 + 1 + 1 + 1 = 11 bytes. The NUL is added as a char, since a "\0" literal would append
// nothing.
std::string Item(const std::string& key, const std::string& value, uint32_t flags = 0) {
    return Le32(uint32_t(value.size())) + Le32(flags) + key + '\0' + value;
}

// How a hand-made tag deviates from a sound one; -1 keeps the sound value.
struct Shape {
    // Tests set these members by position ({1000, false} is version and header) or by designator,
    // which C++ accepts only in declaration order, so reordering them breaks the callers.
    uint32_t version = 2000;
    bool header = true;
    // 64 bits wide so that -1 lies outside the 32-bit range and every value the tag can store, 0
    // and 0x80000000 included, can still be asked for.
    int64_t count = -1, size = -1, flags = -1;
};

// Builds the header, items and footer from one set of numbers, so an override in the shape shows
// up in both blocks alike. Tests that need the two to disagree splice the halves of two tags at
// byte 32.
std::string ApeTag(const std::vector<std::string>& items, Shape shape = {}) {
    std::string body;
    for (const std::string& item : items) body += item;
    // The stated size covers the items and the footer but not the header. One item of 11 bytes
    // gives 43, while the whole tag with its header takes 75.
    const uint32_t size = shape.size >= 0 ? uint32_t(shape.size) : uint32_t(body.size() + 32);
    const uint32_t count = shape.count >= 0 ? uint32_t(shape.count) : uint32_t(items.size());
    // Bit 31 says that the tag has a header. An override replaces the whole value, so flags =
    // 0x80000000 with header = false makes a footer that claims a header that is not there.
    const uint32_t flags = shape.flags >= 0 ? uint32_t(shape.flags) : shape.header ? 0x80000000u : 0;
    // Each block is 32 bytes: 8 of magic, four 32-bit numbers and 8 zero bytes.
    auto block = [&](uint32_t f) { return "APETAGEX" + Le32(shape.version) + Le32(size) + Le32(count) + Le32(f) + std::string(8, '\0'); };
    // Bit 29 marks a block as the header, so a sound tag has 0xA0000000 in front and 0x80000000 at
    // the end.
    return (shape.header ? block(flags | 0x20000000u) : "") + body + block(flags);
}

// An ID3v1 block is exactly 128 bytes: "TAG", then 125 bytes that start with the title. The title
// field is 30 bytes, so a longer title would spill into the artist, and one above 125 would wrap
// the unsigned padding length.
std::string Id3v1(const std::string& title) {
    std::string block = "TAG" + title + std::string(125 - title.size(), '\0');
    // The last byte is the genre, and 255 stands for none.
    block[127] = char(255);
    return block;
}

// The fixture is read on the first call and kept until the process ends, so callers may hold the
// reference.
const std::string& Jpeg() {
    static const std::string bytes = FixtureBytes("id3v2/cover.jpg");
    return bytes;
}
const std::string& Png() {
    static const std::string bytes = FixtureBytes("id3v2/cover.png");
    return bytes;
}

// Runs one command of the Python helper on the scratch file and returns what it printed. The
// command is put into the shell line unquoted, so it must be a plain word.
std::string Tools(const std::string& command, const Scratch& file, const std::string& input = "") {
    std::string line = "/usr/bin/python3 " + std::string(SONVALTRIX_SOURCE_DIR) + "/tests/tags/ape_tools.py " + command +
                       " " + Quote(file.Path());
    // The fields go in through a redirected file, so their newlines, <CR> marks and long hex dumps
    // never meet the shell's quoting rules.
    if (!input.empty()) {
        std::string in = file.Path() + ".in";
        WriteWholeFile(in, input);
        line += " < " + Quote(in);
    }
    std::string out;
    // ASSERT_TRUE cannot be used in a function that returns a value, so after a failure the test
    // goes on with whatever output there was.
    EXPECT_TRUE(RunCommand(line, out)) << command << ": " << out;
    return out;
}

// Reads through a scratch copy and returns the dumped fields. The second argument of ReadTag asks
// for the TagVersion line, which comes last and which several tests strip or check; raw turns off
// the translation of keys and values.
std::string ReadApe(const std::string& bytes, bool raw = false, bool* ok = nullptr) {
    Scratch file(bytes);
    TagAPEv2 tag(file.WidePath().c_str());
    XFieldList list;
    const bool result = tag.ReadTag(&list, true, raw);
    if (ok) *ok = result;
    return Dump(list);
}

// The file after writing the text fields (and binary ones, when given) with the class.
std::string WriteApe(const std::string& start, const std::string& fields, bool merge, bool ape1 = false,
                     const std::vector<std::pair<const char16_t*, std::string>>& data = {}) {
    Scratch file(start);
    TagAPEv2 tag(file.WidePath().c_str());
    // The option decides the version of a new tag only; a file that already holds a tag keeps that
    // tag's version.
    if (ape1) tag.SetOption(u"APEWriteAPE1Tag");
    XFieldList list;
    FillText(list, fields);
    for (const auto& [key, bytes] : data) list.AddData(key, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // A refused write fails the test here, so tests that expect a refusal call Write themselves.
    EXPECT_TRUE(tag.Write(&list, merge)) << fields;
    return file.Bytes();
}

// The part of a file behind the audio.
std::string TailOf(const std::string& bytes) {
    EXPECT_EQ(bytes.substr(0, Audio().size()), Audio()) << "the audio must stay";
    // substr throws when its start lies past the end, so the start is clamped: a file cut shorter
    // than the audio yields an empty tail and the failure above instead of an exception.
    return bytes.substr(std::min(bytes.size(), Audio().size()));
}

TEST(TagAPEv2, AnArtistTagIsByteForByteWhatMutagenWrites) {
    // Written out by hand instead of with ApeTag, which gives a check that does not depend on the
    // builder. The item takes 4 + 4 + 6 + 1 + 1 = 16 bytes, so the size is 16 + 32 = 48 and the
    // tag 32 + 48 = 80.
    const std::string v2 = "APETAGEX" + Le32(2000) + Le32(48) + Le32(1) + Le32(0xA0000000) + std::string(8, '\0') +
                           Le32(1) + Le32(0) + "Artist" + '\0' + "A" + "APETAGEX" + Le32(2000) + Le32(48) + Le32(1) +
                           Le32(0x80000000) + std::string(8, '\0');
    ASSERT_EQ(v2.size(), 80u);
    Scratch theirs(Audio());
    Tools("mutagen-write", theirs, "Artist=A\n");
    // Hex on both sides keeps NULs and other unprintable bytes readable in a failure message.
    EXPECT_EQ(Hex(TailOf(WriteApe(Audio(), "Artist=A", true))), Hex(TailOf(theirs.Bytes())));
    EXPECT_EQ(TailOf(theirs.Bytes()), v2);

    // APEv1 has no header, so the flags are 0, and its text ends in a NUL that counts as part of
    // the value: size 2 for "A", an item of 17 bytes and 17 + 32 = 49 in the footer.
    const std::string v1 = Le32(2) + Le32(0) + "Artist" + '\0' + "A" + '\0' + "APETAGEX" + Le32(1000) + Le32(49) +
                           Le32(1) + Le32(0) + std::string(8, '\0');
    EXPECT_EQ(Hex(TailOf(WriteApe(Audio(), "Artist=A", true, true))), Hex(v1));
}

// A rich tag of ours, behind the audio and in front of an ID3v1 block from id3v2.
TEST(TagAPEv2, MutagenAndExiftoolReadEveryFieldWeWrite) {
    Scratch file(Audio());
    std::string out;
    ASSERT_TRUE(RunCommand("id3v2 -1 -t 'Old Title' -a 'Someone' " + Quote(file.Path()), out)) << out;
    const std::string id3v1 = file.Bytes().substr(Audio().size());
    ASSERT_EQ(id3v1.size(), 128u);
    {
        TagAPEv2 tag(file.WidePath().c_str());
        XFieldList list;
        // Several of these change on the way to the file: tempo becomes BPM, Encoded by becomes
        // Tool Name and rating 7 is halved to 3.5. <CR> splits Artist and Genre into NUL-separated
        // values, but stays a line break inside Comment.
        FillText(list,
                 "Title=Caf\xC3\xA9 \xE2\x99\xAA\nArtist=Ann<CR>Bob\nGenre=Rock<CR>Pop\nComment=one<CR>two\n"
                 "Year=2001\nTrack=3\ntempo=120\nEncoded by=LAME 3.100\nrating=7");
        list.AddData(u"_albumart_1_Front Album Cover", reinterpret_cast<const uint8_t*>(Jpeg().data()), Jpeg().size());
        // The text after <subdesc> is not stored; the number and side in the name lead to the key
        // Cover Art (back).
        list.AddData(u"_albumart_2_Back Album Cover<subdesc>scan", reinterpret_cast<const uint8_t*>(Png().data()),
                     Png().size());
        ASSERT_TRUE(tag.Write(&list, true));
    }
    const std::string bytes = file.Bytes();
    EXPECT_EQ(bytes.substr(bytes.size() - 128), id3v1) << "the ID3v1 block stays as it was";
    // Called for its check that the audio is unchanged; the returned tail is not needed.
    TailOf(bytes);

    // Stored art is a file name, a NUL and the picture. The name is made up by the writer, with an
    // extension that follows the picture's type.
    const std::string front = "C:\\Pretend.jpg" + std::string(1, '\0') + Jpeg();
    const std::string back = "C:\\Pretend.png" + std::string(1, '\0') + Png();
    EXPECT_EQ(Tools("mutagen-dump", file),
              "Title=Caf\xC3\xA9 \xE2\x99\xAA\nArtist=Ann|Bob\nGenre=Rock|Pop\nComment=one<CR>two\nYear=2001\n"
              "Track=3\nBPM=120\nTool Name=LAME 3.100\nrating=3.5\nCover Art (front)=hex:" +
                  Hex(front) + "\nCover Art (back)=hex:" + Hex(back) + "\n");
    // exiftool shows several values run together.
    EXPECT_EQ(Tools("exiftool-dump", file),
              "Artist=AnnBob\nBpm=120\nComment=one<CR>two\nCoverArtBack=hex:" + Hex(Png()) +
                  "\nCoverArtBackDesc=C:\\Pretend.png\nCoverArtFront=hex:" + Hex(Jpeg()) +
                  "\nCoverArtFrontDesc=C:\\Pretend.jpg\nGenre=RockPop\nRating=3.5\nTitle=Caf\xC3\xA9 \xE2\x99\xAA\n"
                  "ToolName=LAME 3.100\nTrack=3\nYear=2001\n");
}

// getline yields no empty last line after a final newline, and none at all for empty text, so
// callers must test for empty() before using back() or pop_back().
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(TagAPEv2, ReadsTagsWrittenByMutagenWithAnId3v1BlockFromId3v2) {
    Scratch file(Audio());
    Tools("mutagen-write", file,
          "Title=Caf\xC3\xA9\nArtist=Ann|Bob\nCover Art (Front)=hex:" + Hex("front.jpg" + std::string(1, '\0') + Jpeg()) +
              "\nRating=3.5\nBPM=120\nTool Name=lame\nComment=one<CR>two\nMedia JukeBox: Album=Box\n"
              "Album Artist=X|Y\nCRC=1234ABCD\n");
    std::string out;
    ASSERT_TRUE(RunCommand("id3v2 -1 -t 'V1 Title' " + Quote(file.Path()), out)) << out;

    TagAPEv2 tag(file.WidePath().c_str());
    XFieldList list;
    ASSERT_TRUE(tag.Read(&list, true));
    EXPECT_EQ(tag.apeVersion, 2000);
    std::vector<std::string> lines = Lines(Dump(list));
    ASSERT_FALSE(lines.empty());
    // Checked before the sort, which would move the version line away from the end.
    EXPECT_EQ(lines.back(), "TagVersion=APEv2");
    // Sorting takes the order of the items in the file out of the comparison. The order is by byte
    // value, so the expected list must keep capitals before "_" and "_" before small letters.
    std::sort(lines.begin(), lines.end());
    const std::vector<std::string> expected = {
        "Album Artist=X<CR>Y", "Album=Box",       "Artist=Ann<CR>Bob",
        "Comment=one<CR>two",  "Encoded by=lame", "Rating=7",
        "TagVersion=APEv2",    "Title=Caf\xC3\xA9", "_albumart_1_Front Album Cover=<747 bytes>",
        "_crc=1234ABCD",       "tempo=120",
    };
    EXPECT_EQ(lines, expected);
    // The dump shows only a length, 747 bytes without the file name and its NUL, so the picture
    // itself is compared here.
    XField* art = list.Find(u"_albumart_1_Front Album Cover");
    ASSERT_NE(art, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(art->data.Data()), art->data.Size()), Jpeg());
}

TEST(TagAPEv2, ReadsHandMadeApev1Tags) {
    // APEv1 text is decoded as Windows-1252, where byte 0x80 is the euro sign; Latin-1 would give
    // a control character. The closing NUL is dropped and an inner one becomes <CR>. A value of a
    // single NUL is a present but empty field, unlike a value of size 0, which the reader skips.
    const std::string tag = ApeTag({Item("Title", "Caf\xE9 \x80" + std::string(1, '\0')),
                                    Item("artist", "Ann" + std::string(1, '\0') + "Bob" + std::string(1, '\0')),
                                    Item("Empty", std::string(1, '\0')), Item("Tool Name", "x")},
                                   {1000, false});
    const std::string expected = "Title=Caf\xC3\xA9 \xE2\x82\xAC\nartist=Ann<CR>Bob\nEmpty=\nEncoded by=x\nTagVersion=APEv1\n";
    EXPECT_EQ(ReadApe(Audio() + tag), expected);
    EXPECT_EQ(ReadApe(Audio() + tag + Id3v1("t")), expected) << "in front of an ID3v1 block";
}

TEST(TagAPEv2, ItemParsingRules) {
    const std::string nul(1, '\0');
    const std::string picture(1000, 'p');
    // Points to know in the table: 0x1000001 is one past the largest value size accepted. Bits 1
    // and 2 of the item flags are its kind, 0 for text and 2 for binary, so 4 and 6 are dropped,
    // while 1 sets just the read-only bit and the item is read. Art is numbered as it is met: the
    // item without a NUL uses up 1, the one with no picture after its NUL uses up 2, and the third
    // becomes _albumart_3. A rating is doubled, 3.5 to 7, and one that is no number reads as 0.
    struct Case {
        const char* what;
        std::string tag;
        std::string fields;
    } cases[] = {
        {"NUL-separated parts", ApeTag({Item("A", "a" + nul + "b"), Item("B", "a" + nul)}), "A=a<CR>b\nB=a\n"},
        {"empty values and keys are skipped", ApeTag({Item("A", ""), Item("", "x"), Item("C", "c")}), "C=c\n"},
        {"the count limits the items", ApeTag({Item("A", "a")}, {.count = 0}), ""},
        {"a huge value ends the parse", ApeTag({Item("A", "a"), Le32(0x1000001) + Le32(0) + "B" + nul + "b"}), "A=a\n"},
        {"a key without its NUL ends the parse", ApeTag({Item("A", "a"), Le32(1) + Le32(0) + "BBBB"}), "A=a\n"},
        {"album art by side",
         ApeTag({Item("Cover Art (front)", "f.jpg" + nul + picture, 2), Item("COVER ART (BACK)", "b" + nul + "xy", 2),
                 Item("Cover Art (Other)", "o" + nul + "z", 2)}),
         "_albumart_1_Front Album Cover=<1000 bytes>\n_albumart_2_Back Album Cover=<2 bytes>\n_albumart_3=<1 bytes>\n"},
        {"art without a file name still takes its number",
         ApeTag({Item("Cover Art (front)", "nonul", 2), Item("Cover Art (back)", "n" + nul, 2),
                 Item("Cover Art (front)", "n" + nul + "q", 2)}),
         "_albumart_3_Front Album Cover=<1 bytes>\n"},
        {"unused kinds are dropped, other flag bits ignored",
         ApeTag({Item("K4", "x", 4), Item("K6", "x", 6), Item("RO", "r", 1), Item("Bin", "xyz", 2)}),
         "RO=r\nBin=<3 bytes>\n"},
        {"key translations", ApeTag({Item("tool name", "t"), Item("BPM", "99"), Item("CRC", "c")}),
         "Encoded by=t\ntempo=99\n_crc=c\n"},
        {"players' conventions", ApeTag({Item("Media JukeBox: Artist", "m"), Item("Rating", "3.5"), Item("rating", "x")}),
         "Artist=m\nRating=7\nrating=0\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = Lines(ReadApe(Audio() + c.tag));
        if (!lines.empty()) {
            EXPECT_EQ(lines.back(), "TagVersion=APEv2") << c.what;
            // The version line is taken off so that the fields column of the table lists items
            // alone.
            lines.pop_back();
        }
        std::string fields;
        for (const std::string& line : lines) fields += line + "\n";
        EXPECT_EQ(fields, c.fields) << c.what;
    }
    EXPECT_EQ(ReadApe(Audio() + ApeTag({Item("Media JukeBox: Artist", "m"), Item("Rating", "3.5")}), true),
              "Media JukeBox: Artist=m\nRating=3.5\nTagVersion=APEv2\n")
        << "raw keeps the stored form";
}

TEST(TagAPEv2, TagsItCannotReadAndFilesWithoutOne) {
    // Starts as true so that the false expected below must come from the call.
    bool ok = true;
    EXPECT_EQ(ReadApe(Audio() + ApeTag({Item("A", "a")}, {.version = 3000}), false, &ok), "");
    EXPECT_FALSE(ok) << "version 3000";
    EXPECT_EQ(ReadApe(Audio() + ApeTag({Item("A", "a")}, {.header = false, .size = 9000000}), false, &ok), "");
    EXPECT_FALSE(ok) << "a size past the start of the file";

    // A file without a tag is a successful read with no fields, unlike the two unreadable tags
    // above.
    EXPECT_EQ(ReadApe(Audio(), false, &ok), "");
    EXPECT_TRUE(ok);
    // The item takes 28 bytes and the footer 32, so 70 bytes of filler bring the file to 130. The
    // tag is sound in itself, yet a file this short is treated as untagged, and even the requested
    // version line is left out.
    const std::string small = ApeTag({Item("A", std::string(18, 'a'))}, {.header = false});
    ASSERT_EQ(small.size(), 32u + 8 + 2 + 18);
    Scratch tiny(std::string(130 - small.size(), 'x') + small);
    TagAPEv2 tag(tiny.WidePath().c_str());
    XFieldList list;
    EXPECT_TRUE(tag.Read(&list, true));
    EXPECT_EQ(list.Count(), 0) << "130 bytes hold no tag";
    EXPECT_FALSE(tag.IsPresent());

    Scratch tagged(Audio() + ApeTag({Item("A", "a")}) + Id3v1("t"));
    // IsPresent looks at the file itself; no Read has to come first.
    EXPECT_TRUE(TagAPEv2(tagged.WidePath().c_str()).IsPresent());
    Scratch untagged(Audio() + Id3v1("t"));
    EXPECT_FALSE(TagAPEv2(untagged.WidePath().c_str()).IsPresent());
}

// Reads the tag of a file raw, without the version.
std::string RawFields(const std::string& bytes) {
    std::vector<std::string> lines = Lines(ReadApe(bytes, true));
    // The version line is the last one, because ReadApe asks for it.
    if (!lines.empty()) lines.pop_back();
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

TEST(TagAPEv2, WritesMergeRatingsAndKeepPrefixedKeys) {
    // With merging, "artist" finds the prefixed item without regard to case and replaces it in
    // place, keeping the prefix but taking the caller's spelling. "Art" is a start of "Artist", so
    // it takes over the prefix but is added as a new item. Of two Title fields the first one
    // counts. Halving applies to merges alone: 7 becomes 3.5 and 8 becomes 4, while a replacing
    // write stores 7 as it is.
    const std::string start = Audio() + ApeTag({Item("Media JukeBox: Artist", "Old"), Item("Title", "T")});
    struct Case {
        const char* what;
        std::string fields;
        bool merge;
        std::string stored;
    } cases[] = {
        {"a prefixed key keeps its form", "artist=New", true, "Media JukeBox: artist=New\nTitle=T\n"},
        {"the prefix test matches the start of a key", "Art=x", true,
         "Media JukeBox: Artist=Old\nTitle=T\nMedia JukeBox: Art=x\n"},
        {"ratings are halved when merging", "rating=7\nTitle=U\nTitle=ignored", true,
         "Media JukeBox: Artist=Old\nTitle=U\nrating=3.5\n"},
        {"and whole numbers lose the point", "rating=8", true, "Media JukeBox: Artist=Old\nTitle=T\nrating=4\n"},
        {"replacing stores the list as it is", "rating=7\nArtist=A", false, "rating=7\nArtist=A\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(RawFields(WriteApe(start, c.fields, c.merge)), c.stored) << c.what;
}

TEST(TagAPEv2, VersionsValuesAndEmptyLists) {
    const std::string nul(1, '\0');
    // New tags are APEv2, or APEv1 with the option; a read version stays.
    EXPECT_EQ(TailOf(WriteApe(Audio(), "artist=A<CR>B\nComment=A<CR>B\nEmpty=", false)),
              ApeTag({Item("artist", "A" + nul + "B"), Item("Comment", "A\rB"), Item("Empty", "")}));
    // In APEv1 each value ends in a NUL, so an empty one is stored as a single NUL and survives a
    // read. The APEv2 form above has size 0, which the reader skips.
    EXPECT_EQ(TailOf(WriteApe(Audio(), "Artist=A<CR>B\nEmpty=", false, true)),
              ApeTag({Item("Artist", "A" + nul + "B" + nul), Item("Empty", nul)}, {1000, false}));
    const std::string v1 = Audio() + ApeTag({Item("Title", "T" + nul)}, {1000, false});
    // WriteApe does not set the APEv1 option here, so the version comes from the tag in the file,
    // and the two UTF-8 bytes of the accented letter are stored as the single byte 0xE9.
    EXPECT_EQ(TailOf(WriteApe(v1, "Album=\xC3\xA9", true)),
              ApeTag({Item("Title", "T" + nul), Item("Album", "\xE9" + nul)}, {1000, false}));
    EXPECT_EQ(ReadApe(WriteApe(Audio(), "Empty=\nA=a", false, true)), "Empty=\nA=a\nTagVersion=APEv1\n");

    // An empty list strips the tag and keeps the ID3v1 block byte for byte; on an untagged
    // file it changes nothing.
    const std::string id3v1 = Id3v1("keep me");
    EXPECT_EQ(WriteApe(Audio() + ApeTag({Item("A", "a")}) + id3v1, "", false), Audio() + id3v1);
    EXPECT_EQ(WriteApe(Audio() + id3v1, "", false), Audio() + id3v1);
    EXPECT_EQ(WriteApe(Audio() + ApeTag({Item("A", "a")}), "", false), Audio());
    // A new tag goes in front of the ID3v1 block.
    EXPECT_EQ(WriteApe(Audio() + id3v1, "A=a", true), Audio() + ApeTag({Item("A", "a")}) + id3v1);
}

// A deleted field's items go; every other item stays as the file holds it (art under its own
// key and file name, kinds the reader passes over), so nothing the caller did not name changes.
TEST(TagAPEv2, DeleteFieldKeepsTheOtherItemsAsStoredAndRemoveTagKeepsId3v1) {
    const std::string nul(1, '\0');
    const std::string id3v1 = Id3v1("v1");
    // The mix matters: art under a lower-case side, an item of kind 4 that the reader drops, and a
    // plain and a prefixed Artist. A rewrite built from the parsed fields would lose or rename
    // some of these.
    const std::string start = Audio() +
                              ApeTag({Item("Cover Art (Back)", "b.png" + nul + "\x89PNGdata", 2),
                                      Item("Cover Art (side)", "s.jpg" + nul + "side", 2), Item("Odd", "x", 4),
                                      Item("Artist", "A"), Item("Media JukeBox: Artist", "M"), Item("Title", "T")}) +
                              id3v1;
    Scratch file(start);
    TagAPEv2 tag(file.WidePath().c_str());
    tag.DeleteField(u"Album");
    EXPECT_EQ(file.Bytes(), start) << "a name the tag lacks changes nothing";

    // Names match without regard to case.
    tag.DeleteField(u"artist");
    EXPECT_EQ(TailOf(file.Bytes()),
              ApeTag({Item("Cover Art (Back)", "b.png" + nul + "\x89PNGdata", 2),
                      Item("Cover Art (side)", "s.jpg" + nul + "side", 2), Item("Odd", "x", 4), Item("Artist", "A"),
                      Item("Title", "T")}) +
                  id3v1)
        << "only the prefixed Artist goes";

    // A write of one field replaces that item where it stands and keeps the rest as they are.
    XFieldList list;
    FillText(list, "Title=New");
    ASSERT_TRUE(tag.Write(&list, true));
    EXPECT_EQ(TailOf(file.Bytes()),
              ApeTag({Item("Cover Art (Back)", "b.png" + nul + "\x89PNGdata", 2),
                      Item("Cover Art (side)", "s.jpg" + nul + "side", 2), Item("Odd", "x", 4), Item("Artist", "A"),
                      Item("Title", "New")}) +
                  id3v1);

    tag.RemoveTag();
    EXPECT_EQ(file.Bytes(), Audio() + id3v1);
    // Removing a tag that is no longer there changes nothing.
    tag.RemoveTag();
    EXPECT_EQ(file.Bytes(), Audio() + id3v1);
}

// Damaged tags are never rewritten, and nothing is cut on their word unless a header that
// repeats the footer marks where the tag starts: such a tag can be removed whole.
// A damaged tag is rewritten from what could be read, and removed, only when a header that
// agrees with the footer marks its start; otherwise it is left as it is, with the reason.
TEST(TagAPEv2, DamagedTagsAreRewrittenAndRemovedOnlyWithinCertainBounds) {
    const std::string item = Item("Title", "T");
    const std::string footer = "APETAGEX" + Le32(2000);
    // kLeft means that write, delete and removal are all refused; kRemovable that only RemoveTag
    // works; kRewritable that all three work.
    enum Outcome { kLeft, kRemovable, kRewritable };
    // In the first case the size equals the file's, so trusting it would put all the audio inside
    // the tag. In the second, the items and footer take 134 + 32 = 166 bytes behind 5 bytes of
    // audio, so the claimed header would start at 5 - 32 = -27. The case with differing counts
    // joins the header of one tag to the items and footer of another. In the rewritable cases the
    // wrong count stands in both blocks, so they still agree.
    struct Case {
        const char* what;
        std::string audio, tag;
        Outcome outcome;
    } cases[] = {
        {"a footer whose size is the file's", Audio(),
         footer + Le32(uint32_t(Audio().size() + 32)) + Le32(1) + Le32(0) + std::string(8, '\0'), kLeft},
        {"a header that would start before the file", Audio().substr(0, 5),
         ApeTag({Item("Title", std::string(120, 't'))}).substr(32), kLeft},
        {"a header claimed but not there", Audio(), ApeTag({item}, {.header = false, .flags = 0x80000000}), kLeft},
        {"no header, fewer items than counted", Audio(), ApeTag({item}, {.header = false, .count = 2}), kLeft},
        {"a header that disagrees on the count", Audio(),
         ApeTag({item}, {.count = 2}).substr(0, 32) + ApeTag({item}).substr(32), kLeft},
        {"a size reaching past the start of the file", Audio(),
         footer + Le32(9000000) + Le32(0) + Le32(0) + std::string(8, '\0'), kLeft},
        {"fewer items than counted", Audio(), ApeTag({item}, {.count = 2}), kRewritable},
        {"more items than counted", Audio(), ApeTag({item, item}, {.count = 1}), kRewritable},
        {"an item running into the footer", Audio(), ApeTag({Le32(50) + Le32(0) + "Title" + '\0' + "T"}), kRewritable},
        {"an unknown version", Audio(), ApeTag({item}, {.version = 3000}), kRemovable},
    };
    for (const Case& c : cases) {
        for (const std::string& trailer : {std::string(), Id3v1("v1")}) {
            SCOPED_TRACE(std::string(c.what) + (trailer.empty() ? "" : " before ID3v1"));
            const std::string bytes = c.audio + c.tag + trailer;
            Scratch file(bytes);
            TagAPEv2 tag(file.WidePath().c_str());
            XFieldList list, back;
            FillText(list, "Title=New");
            if (c.outcome == kRewritable) {
                EXPECT_TRUE(tag.Write(&list, true));
                const std::string rewritten = file.Bytes();
                // With no trailer both sides are empty strings and the check holds trivially.
                EXPECT_TRUE(rewritten.substr(rewritten.size() - trailer.size()) == trailer);
                EXPECT_TRUE(tag.ReadTag(&back, false, true));
                EXPECT_EQ(Lines(Dump(back)), std::vector<std::string>{"Title=New"});
                // Puts the damaged tag back, so that the deletion is tried on the damage and not
                // on the tag just rewritten.
                file.Reset(bytes);
                EXPECT_TRUE(tag.DeleteField(u"Title"));
                EXPECT_TRUE(tag.ReadTag(&back, false, true));
                // The list still held Title=New from the read before, so a count of 0 also shows
                // that ReadTag empties it first.
                EXPECT_EQ(back.Count(), 0);
            } else {
                EXPECT_FALSE(tag.Write(&list, true));
                EXPECT_FALSE(tag.Refusal().IsEmpty());
                EXPECT_FALSE(tag.Write(&list, false));
                EXPECT_FALSE(tag.DeleteField(u"Title"));
                EXPECT_FALSE(tag.Refusal().IsEmpty());
                // One comparison covers the merging write, the replacing write and the deletion
                // above.
                EXPECT_EQ(file.Bytes(), bytes);
            }
            file.Reset(bytes);
            EXPECT_EQ(tag.RemoveTag(), c.outcome != kLeft);
            // For a tag of kRemovable the refused deletion has just left a reason, so an empty one
            // here shows that a successful call clears it.
            EXPECT_EQ(tag.Refusal().IsEmpty(), c.outcome != kLeft);
            EXPECT_EQ(file.Bytes(), c.outcome != kLeft ? c.audio + trailer : bytes);
        }
    }
}

// Every byte of a tag changed in turn: reading never fails on the items, and no write, field
// deletion or removal ever touches the audio in front of the tag.
TEST(TagAPEv2, NoDamageToATagCostsAudio) {
    const std::string nul(1, '\0');
    const std::string tag = ApeTag({Item("Title", "T"), Item("artist", "A" + nul + "B"),
                                    Item("Cover Art (front)", "f.jpg" + nul + "jpeg", 2)});
    const std::string id3v1 = Id3v1("v1");
    Scratch file(Audio());
    int written = 0;
    for (size_t at = 0; at < tag.size(); ++at) {
        for (int variant = 0; variant < 3; ++variant) {
            const uint8_t old = uint8_t(tag[at]);
            // For the byte 0x54 the values are 0x00, 0xFF and 0x55. The addition wraps, so 0xFF
            // turns into 0x00, and a value equal to the old one is skipped because it does no
            // damage.
            const uint8_t value = variant == 0 ? 0x00 : variant == 1 ? 0xFF : uint8_t(old + 1);
            if (value == old) continue;
            std::string damaged = tag;
            damaged[at] = char(value);
            const std::string start = Audio() + damaged + id3v1;
            file.Reset(start);
            TagAPEv2 ape(file.WidePath().c_str());
            XFieldList list;
            FillText(list, "Title=New title");
            const bool ok = ape.Write(&list, true);
            // Taken before the deletion and the removal below, which may change the file for good
            // reason.
            const std::string after = file.Bytes();
            ASSERT_EQ(after.substr(0, Audio().size()), Audio()) << "byte " << at;
            if (!ok) {
                ASSERT_EQ(after, start) << "a refused write changed byte " << at;
            }
            written += ok;
            // The results are ignored, since some damage makes these calls refuse; what counts is
            // the audio afterwards.
            ape.DeleteField(u"artist");
            ape.RemoveTag();
            ASSERT_EQ(file.Bytes().substr(0, Audio().size()), Audio()) << "byte " << at;
        }
    }
    // Without this the test would also pass if every write were refused.
    EXPECT_GT(written, 0) << "damage inside values still leaves a tag that can be rewritten";
}

// A full disk at any point of a write that grows the file: the space is claimed before an old
// byte is overwritten.
TEST(TagAPEv2, FailedAndRefusedWritesLeaveTheFileAsItWas) {
    const std::string starts[] = {Audio(), Audio() + Id3v1("v1"), Audio() + ApeTag({Item("A", "a")}) + Id3v1("v1")};
    XFieldList list;
    FillText(list, "Title=A longer title than before\nArtist=Someone");
    for (const std::string& start : starts) {
        // The growth is measured with a write that succeeds on a separate copy. It is 126 bytes
        // for the two untagged files, from items of 40 and 22 bytes plus header and footer, and 62
        // for the tagged one.
        const int64_t growth = int64_t(WriteApe(start, "Title=A longer title than before\nArtist=Someone", true).size()) -
                               int64_t(start.size());
        // Above 2, each budget below, the fixed 1 included, stays short of what the write needs.
        ASSERT_GT(growth, 2);
        Scratch file(start);
        TagAPEv2 tag(file.WidePath().c_str());
        for (int64_t budget : {int64_t(0), int64_t(1), growth / 2, growth - 1}) {
            SCOPED_TRACE("file of " + std::to_string(start.size()) + " bytes, writes stop after " + std::to_string(budget));
            platform::FailWritesAfter(budget);
            EXPECT_FALSE(tag.Write(&list, true));
            // The limit outlives the call that set it, so it must be lifted before the next write.
            // The check above is an EXPECT, so a failure there still reaches this line.
            platform::FailWritesAfter(-1);
            EXPECT_EQ(file.Bytes(), start);
        }
        // A value past what a reader accepts is refused before the file is touched.
        std::string huge(0x1000000 - 14, 'x');
        XFieldList big;
        big.AddData(u"_albumart_1_Front Album Cover", reinterpret_cast<const uint8_t*>(huge.data()), huge.size());
        EXPECT_FALSE(tag.Write(&big, true));
        EXPECT_EQ(file.Bytes(), start);
    }
    // The largest value a reader accepts is written and read back whole.
    std::string largest(0x1000000 - 15, 'x');
    XFieldList big;
    big.AddData(u"_albumart_1_Front Album Cover", reinterpret_cast<const uint8_t*>(largest.data()), largest.size());
    Scratch file(Audio());
    TagAPEv2 tag(file.WidePath().c_str());
    ASSERT_TRUE(tag.Write(&big, false));
    XFieldList back;
    ASSERT_TRUE(tag.Read(&back, false));
    EXPECT_EQ(Dump(back), "_albumart_1_Front Album Cover=<16777201 bytes>\n");
}

// The same with a real limit on the file size, in a child process.
TEST(TagWriteFailures, AFileSizeLimitFailsApeAndId3v1WritesWithoutChangingTheFile) {
    const std::string start = Audio() + ApeTag({Item("A", "a")});
    Scratch file(start);
    // The limit applies to the whole process and an unprivileged one cannot raise its hard limit
    // again, so it is set in a child.
    pid_t pid = fork();
    if (pid == 0) {
        // By default the signal would kill the child; ignored, it lets the write fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        // The APE tag needs 70 more bytes, for items of 55 and 15, and an ID3v1 block 128, so both
        // pass the 40 allowed. Some bytes can still be written before the limit is met.
        rlimit limit{rlim_t(start.size() + 40), rlim_t(start.size() + 40)};
        setrlimit(RLIMIT_FSIZE, &limit);
        XFieldList list;
        FillText(list, "Title=Long enough to pass the limit of the file\nTrack=1");
        TagAPEv2 ape(file.WidePath().c_str());
        TagID3v1 id3v1(file.WidePath().c_str());
        // The single | evaluates both sides, so both writes run whatever the other answers. _exit
        // skips destructors and exit handlers, which belong to the parent's test run.
        _exit((ape.Write(&list, true) ? 1 : 0) | (id3v1.Write(&list, true) ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the APE write answered true, 2: the ID3v1 write did";
    EXPECT_EQ(file.Bytes(), start);
}

}  // namespace
