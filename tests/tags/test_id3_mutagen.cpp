// Our ID3v2 reader and writer compared with mutagen's reading of the same bytes.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"
#include "tags/id3_support.h"
#include "tags/id3v2/id3_text.h"
#include "tags/id3v2/id3_writer.h"

using namespace id3parser;
using namespace id3test;

namespace {

// Tags written by mutagen and eyeD3, and hand-built ones whose frames mutagen reads as we do.
TEST(Id3Mutagen, ToolWrittenTagsParseAsMutagenReadsThem) {
    const char* names[] = {"mutagen_v23.id3", "mutagen_v24.id3",       "eyed3_v23.mp3",
                           "eyed3_v24.mp3",   "v23_unsync_exthdr.id3", "v24_unsync_footer.id3"};
    std::vector<std::string> paths;
    for (const char* n : names) paths.push_back(FixturePath(n));
    auto views = MutagenRead(paths);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const ToolView& expected = views[path];
        ASSERT_TRUE(expected.ok);
        tag t = Parse(Bytes(ReadWholeFile(path)));
        EXPECT_EQ(t.version, expected.version);
        EXPECT_EQ(DescribeAll(t), expected.frames);
    }
}

std::vector<uint8_t> Jpeg() { return ReadFixture("cover.jpg"); }

frame TextFrame(const char* id, uint8_t encoding, std::initializer_list<const char*> values) {
    frame f{Id(id), {}};
    auto v = values.begin();
    setText(f, *v, encoding);
    for (++v; v != values.end(); ++v) appendText(f, *v);
    return f;
}

frame Raw(const char* id, const std::string& body) {
    return frame{Id(id), Bytes(body)};
}

// A tag of every kind of frame the library deals with; v2.4 adds what v2.3 cannot hold.
tag RichTag(int version) {
    tag t;
    t.version = version;
    const uint8_t wide = version == 4 ? kEncodingUtf8 : kEncodingUtf16;
    t.frames.push_back(TextFrame("TIT2", kEncodingUtf16, {"Titel \xC3\xBC \xE2\x99\xAA"}));
    t.frames.push_back(TextFrame("TALB", kEncodingAnsi, {"Album \xC3\xA9"}));
    if (version == 4)
        t.frames.push_back(TextFrame("TPE1", kEncodingUtf8, {"One", "Two \xE2\x98\x83"}));
    else
        t.frames.push_back(TextFrame("TPE1", kEncodingUtf16, {"One/Two"}));
    t.frames.push_back(TextFrame("TCMP", kEncodingAnsi, {"1"}));
    t.frames.push_back(TextFrame("TXXX", wide, {"Mood", "Calm"}));
    t.frames.push_back(TextFrame("COMM", kEncodingUtf16, {"Notiz", "Gr\xC3\xBC\xC3\x9F" "e"}));
    t.frames.back().body[1] = 'd', t.frames.back().body[2] = 'e', t.frames.back().body[3] = 'u';
    t.frames.push_back(TextFrame("USLT", kEncodingAnsi, {"", "la la"}));
    frame wxxx = TextFrame("WXXX", kEncodingUtf16, {"Shop"});
    std::string url = "http://example.com/s";
    wxxx.body.insert(wxxx.body.end(), url.begin(), url.end());
    t.frames.push_back(wxxx);
    t.frames.push_back(Raw("WOAR", "http://example.com/a"));
    t.frames.push_back(Raw("POPM", Lit("Windows Media Player 9 Series\0\xA0\0\0\0\0")));
    t.frames.push_back(Raw("PRIV", Lit("owner\0\xFF\xE0\xFF\x00\xFF")));
    t.frames.push_back(Raw("PRIV", Lit("plain\0\xFF\0")));  // needs no unsynchronisation, so must get none
    std::vector<uint8_t> jpeg = Jpeg();
    makePicture(t.frames.emplace_back(), 3, "image/jpeg", "front \xC3\xA9", jpeg.data(), jpeg.size());
    return t;
}

struct WriteCase {
    int version;
    uint64_t available, maxPadding, granularity;
};

// What we write, mutagen and eyeD3 read back with the same version, padding and frames.
TEST(Id3Mutagen, WrittenTagsReadBackInMutagenAndEyeD3) {
    const WriteCase cases[] = {
        {3, 0, 0, 1}, {3, 0, 1024, 1}, {3, 4000, 4096, 1}, {4, 0, 0, 1}, {4, 0, 100, 7}, {4, 3000, 4096, 2},
    };
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<uint64_t> paddings;
    std::vector<tag> tags;
    for (const WriteCase& c : cases) {
        tags.push_back(RichTag(c.version));
        std::vector<uint8_t> bytes = Render(tags.back(), c.available, c.maxPadding, c.granularity);
        uint64_t frameBytes = Render(tags.back()).size() - 10;
        paddings.push_back(bytes.size() - 10 - frameBytes);
        paths.push_back(dir.File("w" + std::to_string(paths.size()) + ".id3"));
        WriteWholeFile(paths.back(), std::string(bytes.begin(), bytes.end()));
    }
    auto views = MutagenRead(paths);
    auto eyeD3Views = EyeD3Read(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> frames = DescribeAll(tags[i]);
        const ToolView& v = views[paths[i]];
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.version, cases[i].version);
        EXPECT_EQ(v.padding, paddings[i]);
        EXPECT_EQ(v.frames, frames);

        ToolView& e = eyeD3Views[paths[i]];  // eyeD3 groups frames by ID
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.version, cases[i].version);
        EXPECT_EQ(e.padding, paddings[i]);
        std::sort(frames.begin(), frames.end());
        std::sort(e.frames.begin(), e.frames.end());
        EXPECT_EQ(e.frames, frames);
    }
}

// A JPEG starts FF D8 FF E0, so a v2.4 picture frame must be unsynchronised; alone in a tag
// it also sets the header's unsynchronisation flag. mutagen and eyeD3 must get the same bytes back.
TEST(Id3Mutagen, UnsynchronisedJpegReadsBackIdentically) {
    std::vector<uint8_t> jpeg = Jpeg();
    tag t;
    t.version = 4;
    makePicture(t.addFrame(0), 3, "image/jpeg", "", jpeg.data(), jpeg.size());
    std::vector<uint8_t> bytes = Render(t, 0, 16, 1);
    EXPECT_EQ(bytes[5], 0x80);
    EXPECT_EQ(bytes[19], 0x03);  // the frame's unsynchronisation and data length flags

    TempDir dir;
    WriteWholeFile(dir.File("pic.id3"), std::string(bytes.begin(), bytes.end()));
    for (auto read : {MutagenRead, EyeD3Read}) {
        auto views = read({dir.File("pic.id3")});
        const ToolView& v = views[dir.File("pic.id3")];
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.frames, std::vector<std::string>{Describe(t.frames[0])});
    }
    EXPECT_EQ(Parse(bytes).frames[0].body, t.frames[0].body);
}

}  // namespace
