// TagID3v2 on real files: reading tags mutagen wrote, writing tags mutagen reads back, the
// padding rule, version rules, pictures, removal, and files whose tag header cannot be trusted.
#include "tags/tag_id3v2.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/handle_io.h"
#include "support/byte_builders.h"
#include "support/narrow.h"
#include "support/temp_dir.h"
#include "support/wide.h"
#include "tags/tag_file_support.h"

using tagtest::Fill;
using testbytes::FixtureBytes;
using tagtest::Lines;
using tagtest::MutagenID3;

namespace {

class TagID3v2File : public ::testing::Test {
protected:
    TempDir dir;
    std::string audio = FixtureBytes("lame_cbr128.mp3");  // no tag of any kind
    std::string path = dir.File("track.mp3");

    void SetUp() override { WriteWholeFile(path, audio); }

    // Writes fields through a fresh object; options are set before the write.
    bool WriteFields(const std::vector<std::pair<std::string, std::string>>& fields, int32_t maxPadding = 0,
                     std::vector<const char16_t*> options = {}, bool deleteMode = false) {
        XFieldList list;
        Fill(list, fields);
        TagID3v2 tag(Wide(path).c_str());
        for (const char16_t* o : options) tag.SetOption(o);
        tag.maxPadding = maxPadding;
        return tag.Write(&list, deleteMode);
    }

    std::vector<std::string> ReadFields() {
        TagID3v2 tag(Wide(path).c_str());
        XFieldList list;
        EXPECT_TRUE(tag.Read(&list, true));
        return Lines(list);
    }

    uint32_t TagSize() {
        TagID3v2 tag(Wide(path).c_str());
        return tag.GetTagSize();
    }

    // The file behind its tag is the untouched audio.
    void ExpectAudioIntact() {
        std::string now = ReadWholeFile(path);
        uint32_t size = TagSize();
        ASSERT_LE(size, now.size());
        EXPECT_TRUE(now.compare(size, std::string::npos, audio) == 0) << "audio moved or changed";
    }
};

TEST_F(TagID3v2File, TagSizeFromTheHeader) {
    struct Case {
        std::string header;
        uint32_t size;
    } cases[] = {
        {std::string("ID3\x04\x00\x10\x00\x00\x00\x05", 10), 25},  // a footer adds 10 more
        {std::string("ID3\x03\x00\x10\x00\x00\x00\x05", 10), 15},  // only v2.4 has a footer
        {std::string("ID3\x04\x00\x00\x00\x00\x02\x01", 10), 267},
        {std::string("ID3\x03\x00\x01\x00\x00\x00\x05", 10), 0},   // a flag no version defines
        {std::string("ID3\x03\x00\x00\x00\x00\x80\x05", 10), 0},   // not syncsafe
        {std::string("ID3\x09\x00\x00\x00\x00\x00\x05", 10), 15},  // the version is not looked at
        {std::string("ID2\x03\x00\x00\x00\x00\x00\x05", 10), 0},
        {std::string("ID3\x03\x00\x00\x00", 8), 0},                // shorter than a header
    };
    for (const Case& c : cases) {
        WriteWholeFile(path, c.header);
        EXPECT_EQ(TagSize(), c.size) << testing::PrintToString(c.header);
    }
}

TEST_F(TagID3v2File, ReadsWhatMutagenWrote) {
    tagtest::Python(R"(
tag = id3.ID3()
tag.add(id3.TIT2(encoding=1, text="Titel \u00fc"))
tag.add(id3.TPE1(encoding=0, text="One/Two"))
tag.add(id3.APIC(encoding=0, mime="image/jpeg", type=3, desc="", data=b"\xff\xd8jpegdata"))
tag.add(id3.APIC(encoding=1, mime="image/png", type=0, desc="back", data=b"\x89PNGpngdata!"))
tag.add(id3.MCDI(data=b"\x01\x02\x03"))
tag.save(path, v2_version=3)
)", path);
    XFieldList list;
    TagID3v2 tag(Wide(path).c_str());
    ASSERT_TRUE(tag.Read(&list, true));
    EXPECT_EQ(Lines(list), (std::vector<std::string>{
                               "TagVersion=ID3v2.3",
                               "Artist=One\rTwo",
                               "Title=Titel \xFC",
                               "_albumart_1_Front Album Cover=<10 bytes>",
                               "_albumart_2_Undefined<subdesc>back=<12 bytes>",
                               "_cdtoc=<3 bytes>",
                           }));
    ExpectAudioIntact();
}

TEST_F(TagID3v2File, ADamagedTagReadsAsNoTag) {
    // A frame that claims more bytes than the tag holds.
    WriteWholeFile(path, std::string("ID3\x03\x00\x00\x00\x00\x00\x14" "TIT2\x00\x00\x01\x00\x00\x00" "\x00T", 22) +
                             std::string(10, '\0') + audio);
    EXPECT_EQ(ReadFields(), std::vector<std::string>{});
    // Nothing is built over what could not be read: the write is refused, saying why.
    const std::string before = ReadWholeFile(path);
    EXPECT_FALSE(WriteFields({{"Title", "New"}}, 1024));
    EXPECT_TRUE(ReadWholeFile(path) == before);
    // A sound tag without frames still tells its version.
    WriteWholeFile(path, std::string("ID3\x04\x00\x00\x00\x00\x00\x00", 10) + audio);
    EXPECT_EQ(ReadFields(), std::vector<std::string>{"TagVersion=ID3v2.4"});
}

TEST_F(TagID3v2File, NewTagWithoutPaddingThenGrowsAndShrinksByTheRule) {
    ASSERT_TRUE(WriteFields({{"Title", "Sweep"}, {"Artist", "a\rb"}, {"Comment", "a\rb"}, {"Year", "2004-05-06"}}));
    // mutagen shows v2.3 text as stored: the multi-value separator of v2.3 is "/".
    EXPECT_EQ(MutagenID3(path), (std::vector<std::string>{"v2.3 size=77 padding=0", "TIT2 Sweep", "TYER 2004",
                                                          "TPE1 a/b", "COMM desc= a<CR>b"}));
    EXPECT_EQ(ReadWholeFile(path).size(), audio.size() + 77);
    ExpectAudioIntact();

    // One more frame of 13 bytes with padding allowed: the audio moves once, by the frame and
    // 1024 bytes of padding.
    ASSERT_TRUE(WriteFields({{"Album", "X"}}, 1024));
    EXPECT_EQ(MutagenID3(path).front(), "v2.3 size=1114 padding=1024");
    ExpectAudioIntact();

    // Smaller by one byte: more free space than maxPadding, so the padding is cut to it.
    ASSERT_TRUE(WriteFields({{"Title", "Swee"}}, 1024));
    EXPECT_EQ(MutagenID3(path).front(), "v2.3 size=1113 padding=1024");
    ExpectAudioIntact();

    // Within maxPadding the padding takes the difference and the file keeps its length.
    ASSERT_TRUE(WriteFields({{"Title", ""}}, 2048));
    EXPECT_EQ(ReadWholeFile(path).size(), audio.size() + 1113);
    EXPECT_EQ(MutagenID3(path), (std::vector<std::string>{"v2.3 size=1113 padding=1040", "TALB X",
                                                          "TYER 2004", "TPE1 a/b", "COMM desc= a<CR>b"}));
    ExpectAudioIntact();
}

TEST_F(TagID3v2File, VersionOfTheWrittenTag) {
    struct Case {
        const char* existing;  // mutagen snippet run first, or null for an untagged file
        std::vector<const char16_t*> options;
        const char* version;
    } cases[] = {
        {nullptr, {}, "v2.3"},
        {nullptr, {u"ID3v2WriteV24"}, "v2.4"},
        {nullptr, {u"id3v2writev24"}, "v2.3"},  // option names are case-sensitive
        {nullptr, {u"ID3v2WriteV22"}, "v2.3"},
        {"t = id3.ID3(); t.add(id3.TALB(text='A')); t.save(path, v2_version=4)", {}, "v2.4"},
        {"t = id3.ID3(); t.add(id3.TALB(text='A')); t.save(path, v2_version=3)", {u"ID3v2WriteV24"}, "v2.3"},
    };
    for (const Case& c : cases) {
        WriteWholeFile(path, audio);
        if (c.existing) tagtest::Python(c.existing, path);
        ASSERT_TRUE(WriteFields({{"Title", "T"}}, 0, c.options));
        std::vector<std::string> seen = MutagenID3(path);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen[0].substr(0, 4), c.version) << (c.existing ? c.existing : "untagged");
        EXPECT_EQ(ReadFields().at(1 + (c.existing ? 1 : 0)), "Title=T");
    }
}

TEST_F(TagID3v2File, AVersion22TagBecomes23) {
    WriteWholeFile(path, FixtureBytes("id3v2/v22_unsync.id3") + audio);
    ASSERT_TRUE(WriteFields({{"Title", "New"}}));
    std::vector<std::string> seen = MutagenID3(path);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].substr(0, 4), "v2.3");
    EXPECT_NE(std::find(seen.begin(), seen.end(), "TIT2 New"), seen.end());
    ExpectAudioIntact();
}

TEST_F(TagID3v2File, YearOptions) {
    struct Case {
        std::vector<const char16_t*> options;
        std::vector<std::string> frames;
    } cases[] = {
        {{}, {"TYER 2004"}},
        {{u"WriteFullDateInYearTag"}, {"TYER 2004-05-06"}},
        {{u"WriteStrictYearDate"}, {"TYER 2004", "TDAT 0605"}},
    };
    for (const Case& c : cases) {
        WriteWholeFile(path, audio);
        ASSERT_TRUE(WriteFields({{"Year", "2004-05-06"}}, 0, c.options));
        std::vector<std::string> seen = MutagenID3(path);
        EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()), c.frames);
    }
}

TEST_F(TagID3v2File, HostNamesMappedToTheWritersNames) {
    ASSERT_TRUE(WriteFields({{"content group description", "Grouping"}, {"ITUNNORM", "0000 0001"}}));
    std::vector<std::string> seen = MutagenID3(path);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
              (std::vector<std::string>{"TIT1 Grouping", "COMM desc=ITUNNORM 0000 0001"}));
}

TEST_F(TagID3v2File, PicturesAddedReplacedAndDeletedByType) {
    ASSERT_TRUE(WriteFields({{"Title", "T"},
                             {"_albumart_1_Back Album Cover<subdesc>back", "@id3v2/cover.jpg"},
                             {"_albumart_2_Front Album Cover", "@id3v2/cover.png"},
                             {"_albumart_3_Fish<subdesc>fish", "@id3v2/cover.jpg"}}));  // unknown label: a front cover
    size_t jpeg = FixtureBytes("id3v2/cover.jpg").size(), png = FixtureBytes("id3v2/cover.png").size();
    std::vector<std::string> seen = MutagenID3(path);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
              (std::vector<std::string>{"TIT2 T", "APIC type=3 mime=image/png desc= bytes=" + std::to_string(png),
                                        "APIC type=3 mime=image/jpeg desc=fish bytes=" + std::to_string(jpeg),
                                        "APIC type=4 mime=image/jpeg desc=back bytes=" + std::to_string(jpeg)}));

    // A six-byte picture has no MIME type; it replaces every picture of its type.
    XFieldList tiny;
    tiny.AddData(u"_albumart_1_Front Album Cover", reinterpret_cast<const uint8_t*>("\x89PNG\r\n"), 6);
    TagID3v2 writer(Wide(path).c_str());
    ASSERT_TRUE(writer.Write(&tiny, false));
    seen = MutagenID3(path);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
              (std::vector<std::string>{"TIT2 T", "APIC type=3 mime= desc= bytes=6",
                                        "APIC type=4 mime=image/jpeg desc=back bytes=" + std::to_string(jpeg)}));

    // Deleting a picture field removes every picture of that type and adds none.
    ASSERT_TRUE(WriteFields({{"_albumart_1_Back Album Cover", ""}}, 0, {}, true));
    seen = MutagenID3(path);
    EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
              (std::vector<std::string>{"TIT2 T", "APIC type=3 mime= desc= bytes=6"}));
    ExpectAudioIntact();
}

TEST_F(TagID3v2File, CdTocReplacedOrRemoved) {
    XFieldList list;
    list.AddData(u"_cdtoc", reinterpret_cast<const uint8_t*>("\x01\x02"), 2);
    list.AddText(u"Title", u"T");
    {
        TagID3v2 tag(Wide(path).c_str());
        ASSERT_TRUE(tag.Write(&list, false));
    }
    EXPECT_EQ(MutagenID3(path).back(), "MCDI 0102");
    XFieldList remove;
    remove.AddData(u"_CDTOC", nullptr, 0);
    TagID3v2 tag(Wide(path).c_str());
    ASSERT_TRUE(tag.Write(&remove, false));
    EXPECT_EQ(MutagenID3(path).back(), "TIT2 T");
}

TEST_F(TagID3v2File, DeleteFieldAndRemoveTag) {
    ASSERT_TRUE(WriteFields({{"Title", "T"}, {"Album", "A"}}, 100));
    TagID3v2 tag(Wide(path).c_str());
    tag.DeleteField(u"ALBUM");
    EXPECT_EQ(ReadFields(), (std::vector<std::string>{"TagVersion=ID3v2.3", "Title=T"}));
    tag.RemoveTag();
    EXPECT_TRUE(ReadWholeFile(path) == audio) << "the untagged file comes back byte for byte";

    // Without a tag there is nothing to delete from, and no empty tag is added.
    tag.DeleteField(u"Title");
    EXPECT_TRUE(ReadWholeFile(path) == audio);
    EXPECT_TRUE(WriteFields({{"_internal", "x"}, {"Title", ""}}));
    EXPECT_TRUE(ReadWholeFile(path) == audio);
}

TEST_F(TagID3v2File, AHeaderClaimingMoreThanTheFileIsLeftAlone) {
    // 1,000,000 bytes claimed in front of 33 KB of audio.
    std::string damaged = std::string("ID3\x03\x00\x00\x00\x3D\x04\x40", 10) + audio;
    WriteWholeFile(path, damaged);
    ASSERT_EQ(TagSize(), 1000010u);
    EXPECT_FALSE(WriteFields({{"Title", "T"}}, 1024));
    TagID3v2 tag(Wide(path).c_str());
    tag.RemoveTag();
    tag.DeleteField(u"Title");
    EXPECT_TRUE(ReadWholeFile(path) == damaged);
}

// A disk that fills up: the write that needs new space fails before any old byte changed.
TEST_F(TagID3v2File, AFullDiskLeavesTheFileAsItWas) {
    ASSERT_TRUE(WriteFields({{"Title", "T"}}, 64));
    const std::string before = ReadWholeFile(path);
    struct Case {
        const char* what;
        int64_t budget;
        std::function<bool()> act;
    } cases[] = {
        {"rewrite within the padding", 0, [&] { return WriteFields({{"Title", "U"}}, 64); }},
        {"grow", 100, [&] { return WriteFields({{"Title", std::string(500, 't')}}, 64); }},
        {"remove", 0, [&] { TagID3v2(Wide(path).c_str()).RemoveTag(); return false; }},
    };
    for (const Case& c : cases) {
        platform::FailWritesAfter(c.budget);
        EXPECT_FALSE(c.act()) << c.what;
        platform::FailWritesAfter(-1);
        EXPECT_TRUE(ReadWholeFile(path) == before) << c.what;
    }
}

TEST(TagID3v2, WithoutAFileNothingHappens) {
    TagID3v2 tag(u"/nonexistent/dir/x.mp3");
    XFieldList list, out;
    list.AddText(u"Title", u"T");
    EXPECT_EQ(tag.GetTagSize(), 0u);
    EXPECT_FALSE(tag.IsPresent());
    EXPECT_TRUE(tag.Read(&out, true));
    EXPECT_EQ(out.Count(), 0);
    EXPECT_FALSE(tag.Write(&list, false));
}

TEST(TagID3v2, FieldHelpers) {
    struct Case {
        const char16_t* name;
        int32_t type;
    } types[] = {{u"", 0}, {u"undefined", 0}, {u"Back Album Cover", 4}, {u"media", 6}, {u"Fish", 3}};
    for (const Case& c : types) EXPECT_EQ(PictureTypeFromName(c.name), c.type) << Narrow(c.name);
    XField field;
    for (const char16_t* single : {u"lyrics", u"Unsynced Lyrics", u"COMMENT"}) {
        field.key = single;
        EXPECT_FALSE(IsMultiValueField(field)) << Narrow(single);
    }
    field.key = u"Comment Foo";
    EXPECT_TRUE(IsMultiValueField(field));
    field.key = u"_ALBUMART_1";
    EXPECT_TRUE(IsAlbumArtField(field));
}

}  // namespace
