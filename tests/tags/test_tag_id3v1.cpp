// TagID3v1: blocks read into fields and fields written into blocks in place, checked against
// id3v2 (id3lib) and exiftool.
#include <gtest/gtest.h>

#include <sstream>

#include "platform/handle_io.h"
#include "tags/tag_id3v1.h"
#include "tags/tag_support.h"

using namespace tagtest;

namespace {

// The slots of a block; -1 leaves bytes 125 and 126 to the comment.
struct Block {
    // Every slot has a default, so a case can name just the leading ones: {"T"} is a block with
    // only a title. Genre 255 stands for no genre.
    std::string title{}, artist{}, album{}, year{}, comment{};
    int byte125 = -1, byte126 = -1;
    int genre = 255;
};

// Pads before cutting, so any text comes out exactly as wide as the slot. Text that fills the slot
// has no zero byte behind it.
std::string Slot(const std::string& text, size_t width) { return (text + std::string(width, '\0')).substr(0, width); }

std::string MakeBlock(const Block& b) {
    // 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes. The comment covers bytes 97 to 126 and the genre
    // is byte 127.
    std::string block = "TAG" + Slot(b.title, 30) + Slot(b.artist, 30) + Slot(b.album, 30) + Slot(b.year, 4) +
                        Slot(b.comment, 30) + char(b.genre);
    // Set after the comment is in place, so these two bytes replace the last two of a 30-byte
    // comment, as a track number does in ID3v1.1.
    if (b.byte125 >= 0) block[125] = char(b.byte125);
    if (b.byte126 >= 0) block[126] = char(b.byte126);
    return block;
}

// Reads through an open handle and asks for the version field too. The open is checked with EXPECT
// because gtest's ASSERT macros need a function that returns void.
std::string ReadDump(const std::string& bytes, bool* ok = nullptr) {
    Scratch file(bytes);
    XFile handle;
    EXPECT_TRUE(file.Open(handle));
    TagID3v1 tag(handle.handle);
    XFieldList list;
    bool result = tag.Read(&list, true);
    if (ok) *ok = result;
    return Dump(list);
}

TEST(TagID3v1, ReadsTheSlotsOfABlock) {
    struct Case {
        const char* what;
        Block block;
        // A track counts only when byte 125 is zero and byte 126 is not; that also decides between
        // ID3v1.1 and ID3v1.0. Genre 126 is reported as "Undefined", while 127 and numbers past
        // the table give no field. A block with nothing in it yields no fields at all, not even
        // TagVersion, yet the read succeeds.
        std::string fields;
    } cases[] = {
        {"ID3v1.1 with every slot",
         {"  Song  ", "Ann; Bob", "Album", "1999", "hello", 0, 7, 12},
         "Title=Song\nArtist=Ann<CR>Bob\nAlbum=Album\nYear=1999\nComment=hello\nGenre=Other\nTrack=7\n"
         "TagVersion=ID3v1.1\n"},
        {"a comment in byte 125 makes it ID3v1.0", {"T", "", "", "", std::string(30, 'c'), -1, -1, 126},
         "Title=T\nComment=" + std::string(30, 'c') + "\nGenre=Undefined\nTagVersion=ID3v1.0\n"},
        {"zero track byte is no track", {"T", "", "", "", "c", 0, 0, 127}, "Title=T\nComment=c\nTagVersion=ID3v1.0\n"},
        {"genre bytes past the table", {"T", "", "", "", "", -1, -1, 200}, "Title=T\nTagVersion=ID3v1.0\n"},
        {"ANSI text is Windows-1252", {"Caf\xE9 \x80", "   ", "", "", ""}, "Title=Caf\xC3\xA9 \xE2\x82\xAC\nTagVersion=ID3v1.0\n"},
        {"\"; \" joins values only for multi-value names", {"a; b", "", "", "", "x; y", -1, -1, 255},
         "Title=a; b\nComment=x; y\nTagVersion=ID3v1.0\n"},
        {"an empty block", {}, ""},
    };
    for (const Case& c : cases) {
        bool ok = false;
        EXPECT_EQ(ReadDump(Audio() + MakeBlock(c.block), &ok), c.fields) << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
}

TEST(TagID3v1, OnlyTheLast128BytesAfterSomethingOtherThanAnApeFooterAreABlock) {
    std::string block = MakeBlock({"T"});
    bool ok = false;
    EXPECT_EQ(ReadDump(Audio(), &ok), "");
    EXPECT_TRUE(ok) << "no block is no failure";
    // One byte behind the block moves "TAG" to 129 bytes before the end, where it no longer
    // counts.
    EXPECT_EQ(ReadDump(Audio() + block + "x"), "") << "not at the end";
    EXPECT_EQ(ReadDump(Audio() + "APE" + block), "") << "the end of an APE footer's APETAGEX";
    // 2 + 128 = 130 bytes, one fewer than the block and the three bytes before it. A file this
    // short fails the read, unlike a longer file without a block, which reads as empty with
    // success.
    EXPECT_EQ(ReadDump("ab" + block, &ok), "");
    EXPECT_FALSE(ok) << "130 bytes cannot hold the probe";

    Scratch small("ab" + block);
    XFile handle;
    ASSERT_TRUE(small.Open(handle));
    TagID3v1 tag(handle.handle);
    EXPECT_FALSE(tag.IsPresent());
    // An object without a usable handle answers false to reading, presence and writing alike.
    TagID3v1 closed(platform::InvalidHandle());
    XFieldList list;
    EXPECT_FALSE(closed.Read(&list, true));
    EXPECT_FALSE(closed.IsPresent());
    EXPECT_FALSE(closed.Write(&list, true));
}

// A block as id3lib writes it reads back as the fields it was given.
TEST(TagID3v1, ReadsBlocksWrittenById3v2) {
    Scratch file(Audio());
    std::string out;
    ASSERT_TRUE(RunCommand("id3v2 -1 -a 'Ann; Bob' -A 'An Album' -t 'A Title' -y 2001 -c 'Nice' -g 17 -T 5 " +
                            Quote(file.Path()),
                        out))
        << out;
    std::string bytes = file.Bytes();
    // Exactly 128 bytes more shows that id3v2 appended an ID3v1 block and nothing else, so the
    // read below can't draw on another tag.
    ASSERT_EQ(bytes.size(), Audio().size() + 128);
    EXPECT_EQ(ReadDump(bytes), "Title=A Title\nArtist=Ann<CR>Bob\nAlbum=An Album\nYear=2001\nComment=Nice\n"
                               "Genre=Rock\nTrack=5\nTagVersion=ID3v1.1\n");
}

// Writes the fields (replacing any block) and answers the block the file then ends with.
std::string WrittenBlock(const std::string& fields, bool v10, const std::string& start = Audio()) {
    // Each call works on its own scratch file. The result is whatever follows the audio, so an
    // empty string means that no block was written.
    Scratch file(start);
    XFile handle;
    EXPECT_TRUE(file.Open(handle));
    TagID3v1 tag(handle.handle);
    if (v10) tag.SetOption(u"ID3v1Write10");
    XFieldList list;
    FillText(list, fields);
    EXPECT_TRUE(tag.Write(&list, false));
    std::string bytes = file.Bytes();
    EXPECT_EQ(bytes.substr(0, Audio().size()), Audio()) << "the audio must stay";
    return bytes.substr(Audio().size());
}

// Compares whole blocks, so padding and untouched slots are checked along with the field in
// question.
TEST(TagID3v1, WritesFieldsIntoTheirSlots) {
    const std::string c30(30, 'c');
    struct Case {
        const char* what;
        std::string fields;
        bool v10;
        // "12/15" stores 12, and 300 stores 300 - 256 = 44. Track 256 leaves a low byte of 0 but
        // still claims bytes 125 and 126, so the comment loses its last two characters. Values
        // that amount to nothing, such as an unknown genre or track 0, don't create a block on
        // their own.
        std::string block;  // empty: no block written
    } cases[] = {
        {"a track shortens the comment", "TITLE=T\nTRACK=12/15\nCOMMENT=" + c30, false,
         MakeBlock({"T", "", "", "", c30, 0, 12})},
        {"ID3v1.0 keeps a 30-byte comment", "TITLE=T\nTRACK=12\nCOMMENT=" + c30, true, MakeBlock({"T", "", "", "", c30})},
        {"track 300 keeps its low byte", "TRACK=300", false, MakeBlock({"", "", "", "", "", 0, 44})},
        {"track 256 stores zero", "TRACK=256\nCOMMENT=" + c30, false, MakeBlock({"", "", "", "", c30, 0, 0})},
        {"genre by name, first value", "GENRE=rock", false, MakeBlock({"", "", "", "", "", -1, -1, 17})},
        {"genre of two values", "GENRE=jazz<CR>Rock", false, MakeBlock({"", "", "", "", "", -1, -1, 8})},
        {"[No Genre] alone writes nothing", "GENRE=[No Genre]", false, ""},
        {"an unknown genre alone writes nothing", "GENRE=Fish\nTRACK=0", false, ""},
        {"long text is cut, a date keeps its year", "TITLE=" + std::string(40, 't') + "\nYEAR=2004-05-06", false,
         MakeBlock({std::string(30, 't'), "", "", "2004"})},
        {"several artists joined by \"; \"", "Artist=Ann<CR>Bob\nComment=a<CR>b", false,
         MakeBlock({"", "Ann; Bob", "", "", "a\rb"})},
        {"Windows-1252 text", "Album=\xE2\x82\xAC caf\xC3\xA9", false, MakeBlock({"", "", "\x80 caf\xE9"})},
    };
    for (const Case& c : cases) EXPECT_EQ(WrittenBlock(c.fields, c.v10), c.block) << c.what;
}

TEST(TagID3v1, ReplacesTheBlockInPlaceMergingOrNot) {
    Scratch file(Audio() + MakeBlock({"Old Title", "Old Artist", "", "", "", 0, 3, 0}));
    XFile handle;
    ASSERT_TRUE(file.Open(handle));
    TagID3v1 tag(handle.handle);
    XFieldList list, back;
    FillText(list, "Album=New\nartist=New Artist");

    // Merging keeps the slots the list doesn't name: title, genre 0 (Blues) and track 3 survive.
    // The lower-case "artist" still replaces the old artist, as field names ignore case.
    ASSERT_TRUE(tag.Write(&list, true));
    ASSERT_TRUE(tag.Read(&back, false));
    EXPECT_EQ(Dump(back), "Title=Old Title\nArtist=New Artist\nAlbum=New\nGenre=Blues\nTrack=3\n");
    // Without merging the block is built from the list alone, so title, genre and track disappear.
    ASSERT_TRUE(tag.Write(&list, false));
    ASSERT_TRUE(tag.Read(&back, false));
    EXPECT_EQ(Dump(back), "Artist=New Artist\nAlbum=New\n");
    // Comparing the complete file also proves that there is still one block behind the audio.
    EXPECT_EQ(file.Bytes(), Audio() + MakeBlock({"", "New Artist", "New"}));

    // Nothing left to store: the block goes.
    XFieldList empty;
    FillText(empty, "Title=");
    // An empty value stores nothing, so the file shrinks back to the bare audio and isn't left
    // with an empty block.
    ASSERT_TRUE(tag.Write(&empty, false));
    EXPECT_EQ(file.Bytes(), Audio());

    // An empty block is replaced, not followed by a second one.
    file.Reset(Audio() + MakeBlock({}));
    ASSERT_TRUE(tag.Write(&list, true));
    EXPECT_EQ(file.Bytes(), Audio() + MakeBlock({"", "New Artist", "New"}));
}

TEST(TagID3v1, DeleteFieldAndRemoveTag) {
    const std::string tagged = Audio() + MakeBlock({"T", "A", "", "", "", 0, 9, 17});
    Scratch file(tagged);
    TagID3v1 tag(file.WidePath().c_str());
    tag.DeleteField(u"album");
    EXPECT_EQ(file.Bytes(), tagged) << "a name the block lacks changes nothing";
    // Deleting the genre puts byte 127 back to 255, not 0, which would read as Blues. The track in
    // byte 126 stays.
    tag.DeleteField(u"GENRE");
    EXPECT_EQ(file.Bytes(), Audio() + MakeBlock({"T", "A", "", "", "", 0, 9}));
    tag.RemoveTag();
    EXPECT_EQ(file.Bytes(), Audio());
    // A second removal finds no block and must not cut another 128 bytes off the audio.
    tag.RemoveTag();
    EXPECT_EQ(file.Bytes(), Audio());
}

// What exiftool reads from the blocks we write.
TEST(TagID3v1, ExiftoolReadsWhatWeWrite) {
    Scratch file(Audio());
    {
        // The inner scope ends the tag object before exiftool opens the file.
        TagID3v1 tag(file.WidePath().c_str());
        XFieldList list;
        FillText(list, "Title=Caf\xC3\xA9\nArtist=Ann<CR>Bob\nAlbum=Al\nYear=1987\nComment=Note\nGenre=Jazz\nTrack=4");
        ASSERT_TRUE(tag.Write(&list, false));
    }
    std::string out;
    ASSERT_TRUE(RunCommand("exiftool -s -s -L -charset id3=cp1252 -ID3v1:all " + Quote(file.Path()), out)) << out;
    // -L prints Latin-1 bytes: é is E9 in both code pages.
    EXPECT_EQ(out, "Title: Caf\xE9\nArtist: Ann; Bob\nAlbum: Al\nYear: 1987\nComment: Note\nTrack: 4\nGenre: Jazz\n");
}

// A full disk while the block is added, or an overwrite that fails: false, the file unchanged.
TEST(TagID3v1, FailedWritesLeaveTheFileAsItWas) {
    // The two starts take different paths: the first has to append a block, the second overwrites
    // the one it has.
    const std::string starts[] = {Audio(), Audio() + MakeBlock({"Old"})};
    for (const std::string& start : starts) {
        Scratch file(start);
        XFile handle;
        ASSERT_TRUE(file.Open(handle));
        TagID3v1 tag(handle.handle);
        XFieldList list;
        FillText(list, "Title=New\nTrack=2");
        // Appending may fail anywhere; an overwrite in place only before its first byte.
        std::vector<int64_t> budgets = {0};
        // These budgets stop an append partway through its 128 bytes, 127 being one short of
        // success. Whatever was already added has to be taken off again for the file to match.
        if (start.size() == Audio().size()) budgets.insert(budgets.end(), {1, 64, 127});
        for (int64_t budget : budgets) {
            platform::FailWritesAfter(budget);
            EXPECT_FALSE(tag.Write(&list, true)) << budget;
            // Lifts the limit, which would otherwise carry over into later writes. The checks in
            // this loop are EXPECTs, so a failed one can't skip this line.
            platform::FailWritesAfter(-1);
            EXPECT_EQ(file.Bytes(), start) << budget;
        }
    }
}

TEST(ID3v1Genres, NamesAsId3libListsThemSaveTwoSpellingsAndTheLastTwo) {
    std::string out;
    ASSERT_TRUE(RunCommand("id3v2 --list-genres", out));
    std::istringstream lines(out);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line)) {
        size_t colon = line.find(": ");
        int index = std::stoi(line.substr(0, colon));
        // The last two names of our table differ from id3lib's list, so they are checked on their
        // own below.
        if (index >= 126) continue;
        std::string theirs = line.substr(colon + 2);
        if (index == 67) theirs = "Psychadelic";  // id3lib spells it "Psychedelic"
        if (index == 123) theirs = "Acapella";    // and this one "A capella"
        EXPECT_STREQ(ID3v1Genres[index], theirs.c_str()) << index;
        ++checked;
    }
    // Makes sure all 126 names were compared; empty or shortened output from the command would
    // otherwise pass unnoticed.
    EXPECT_EQ(checked, 126);
    EXPECT_STREQ(ID3v1Genres[126], "Undefined");
    EXPECT_STREQ(ID3v1Genres[127], "[No Genre]");
}

}  // namespace
