// The ID3v2 writer: padding and granularity, v2.4 unsynchronisation, the frame size limit
// shared with the reader, the v2.3 downgrade and the picture operations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tags/id3_support.h"
#include "tags/id3v2/id3_text.h"
#include "tags/id3v2/id3_writer.h"

using namespace id3parser;
using namespace id3test;

namespace {

// A v2.3 tag whose rendered frames take exactly frameBytes (one frame and its 10-byte header).
tag TagOfFrameBytes(uint64_t frameBytes) {
    tag t;
    t.version = 3;
    if (frameBytes > 0) t.addFrame(Id("PRIV")).body.assign(frameBytes - 10, 'x');
    return t;
}

uint32_t SyncsafeAt(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 21 | uint32_t(b[at + 1]) << 14 | uint32_t(b[at + 2]) << 7 | b[at + 3];
}

TEST(Id3Writer, PaddingAndGranularity) {
    struct {
        uint64_t frameBytes, available, maxPadding, granularity, total;
    } cases[] = {
        {0, 0, 0, 1, 10},
        {50, 100, 1024, 1, 100},      // fits: fills the old space
        {95, 100, 1024, 1, 1129},     // does not fit: min(maxPadding, 2048)
        {1000, 5000, 4096, 1, 5000},  // old space reused beyond 2048
        {1000, 5000, 1024, 1, 2034},  // too much old space for maxPadding
        {1000, 0, 4096, 1, 3058},     // a new tag gets at most 2048
        {51, 0, 0, 2, 62},            // rounded up to even
        {51, 0, 5, 4, 68},
        {51, 0, 0, 0, 61},            // granularity 0 counts as 1
    };
    for (auto& c : cases) {
        tag t = TagOfFrameBytes(c.frameBytes);
        std::vector<uint8_t> bytes = Render(t, c.available, c.maxPadding, c.granularity);
        ASSERT_EQ(bytes.size(), c.total) << c.frameBytes << " " << c.available << " " << c.maxPadding;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), Lit("ID3\x03\0\0"));
        EXPECT_EQ(SyncsafeAt(bytes, 6), c.total - 10);
        for (size_t i = 10 + c.frameBytes; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
        EXPECT_EQ(Parse(bytes).frames.size(), c.frameBytes ? 1u : 0u);
    }
}

TEST(Id3Writer, UnwritableVersionsAndSizesWriteNothing) {
    for (int version : {0, 2, 5}) {
        tag t = TagOfFrameBytes(20);
        t.version = version;
        streamOutBuffer out;
        EXPECT_THROW(write(t, out, 0, 0, 1), writeError) << version;
        EXPECT_TRUE(out.data.empty());
    }
    streamOutBuffer out;
    EXPECT_THROW(write(TagOfFrameBytes(20), out, 0, 0, uint64_t(1) << 33), std::overflow_error);
    EXPECT_THROW(write(TagOfFrameBytes(20), out, 0, 0, 0x10000000 + 64), writeError);  // tag size not syncsafe
    EXPECT_TRUE(out.data.empty());

    // A frame whose ID begins with a 0 byte would read back as padding and take the frames
    // behind it along: the v2.2 stand-in ID 0, or any other ID of that form.
    for (uint32_t id : {0u, 0x00414243u}) {
        for (int version : {3, 4}) {
            tag t;
            t.version = version;
            t.addFrame(Id("TIT2")).body = Bytes(Lit("\0a"));
            t.addFrame(id).body = Bytes("x");
            t.addFrame(Id("TALB")).body = Bytes(Lit("\0b"));
            EXPECT_THROW(write(t, out, 0, 0, 1), writeError) << id << " v" << version;
            EXPECT_TRUE(out.data.empty());
        }
    }
}

// The reader refuses frames of 64 MiB or more; the writer must refuse to make one, or the
// next read of the file would find no tag at all.
TEST(Id3Writer, LargestFrameIsTheSameForWriterAndReader) {
    tag t;
    t.version = 3;
    t.addFrame(Id("PRIV")).body.assign(kFrameSizeLimit - 1, 0x01);
    std::vector<uint8_t> bytes = Render(t);
    EXPECT_EQ(Parse(bytes).frames.at(0).body.size(), kFrameSizeLimit - 1);
    bytes = {};

    t.frames[0].body.push_back(0x01);
    streamOutBuffer out;
    EXPECT_THROW(write(t, out, 0, 0, 1), writeError);
    EXPECT_TRUE(out.data.empty());

    // In v2.4 the stored size counts the unsynchronised bytes and the data length.
    t.version = 4;
    t.frames[0].body.assign(kFrameSizeLimit - 4, 0x01);
    t.frames[0].body[0] = 0xFF;
    t.frames[0].body[1] = 0xE0;
    EXPECT_THROW(write(t, out, 0, 0, 1), writeError);
    EXPECT_TRUE(out.data.empty());
}

TEST(Id3Writer, V24FramesAreUnsynchronisedWhenTheyNeedIt) {
    struct {
        std::string body, written;  // written: size, flags, then the stored bytes
    } cases[] = {
        {Lit("\xFF\xE0"), Lit("\0\0\0\x07\0\x03\0\0\0\x02\xFF\0\xE0")},
        {Lit("\xFF\0"), Lit("\0\0\0\x02\0\0\xFF\0")},
        {Lit("a\xFF"), Lit("\0\0\0\x07\0\x03\0\0\0\x02" "a\xFF\0")},
        {Lit("\xFF\0\xFF\xFF"), Lit("\0\0\0\x0B\0\x03\0\0\0\x04\xFF\0\0\xFF\0\xFF\0")},
    };
    for (auto& c : cases) {
        frame f{Id("PRIV"), Bytes(c.body)};
        EXPECT_EQ(needsUnsync(f.body.data(), f.body.size()), c.written[5] == 3);
        streamOutBuffer out;
        writeFrame24(f, out);
        EXPECT_EQ(std::string(out.data.begin(), out.data.end()), "PRIV" + c.written);
        tag t;
        t.version = 4;
        t.frames.push_back(f);
        EXPECT_EQ(Parse(Render(t)).frames.at(0).body, f.body);
    }
    EXPECT_FALSE(needsUnsync(nullptr, 0));

    tag mixed;
    mixed.version = 4;
    mixed.addFrame(Id("PRIV")).body = Bytes("\xFF\xE0");
    EXPECT_EQ(Render(mixed)[5], 0x80);  // every frame unsynchronised
    mixed.addFrame(Id("TIT2")).body = Bytes("\0x");
    EXPECT_EQ(Render(mixed)[5], 0x00);
    mixed.version = 3;  // v2.3 output is never unsynchronised
    EXPECT_EQ(Render(mixed), Bytes(Lit("ID3\x03\0\0\0\0\0\x18" "PRIV\0\0\0\x02\0\0\xFF\xE0" "TIT2\0\0\0\x02\0\0\0x")));
}

// Whatever the fixtures hold, written as v2.3 and v2.4, parses back to the same frames.
TEST(Id3Writer, FixturesRoundTripInBothVersions) {
    for (const char* name : {"mutagen_v23.id3", "mutagen_v24.id3", "eyed3_v24.mp3", "v24_unsync_footer.id3"}) {
        tag t = Parse(ReadFixture(name));
        for (int version : {3, 4}) {
            t.version = version;
            tag back = Parse(Render(t, 0, 128, 1));
            EXPECT_EQ(back.version, version);
            EXPECT_EQ(DescribeAll(back), DescribeAll(t)) << name << " " << version;
        }
    }
}

TEST(Id3Writer, DowngradeTo23) {
    tag t;
    t.version = 4;
    t.addFrame(Id("TIT2")).body = Bytes(Lit("\x03t\0"));
    t.addFrame(Id("APIC")).body = Bytes(Lit("\0image/png\0\x03\0p"));
    t.addFrame(Id("COMM")).body = Bytes(Lit("\x03" "deu" "d\0\xC3\xA9\0"));
    t.addFrame(Id("USLT")).body = Bytes(Lit("\x03" "e"));
    t.addFrame(Id("USLT")).body = Bytes(Lit("\x02" "eng\0\0\0l"));
    t.addFrame(Id("COMM")).body = Bytes(Lit("\x01" "fra\xFF\xFE\0\0"));
    t.addFrame(Id("RVAD")).body = Bytes(Lit("\x03\x10\0\0\0\0"));  // no text: kept as it is
    t.addFrame(0).body = Bytes(Lit("v2.2 frame without equivalent"));
    convertTo23(t);
    ASSERT_EQ(t.frames.size(), 6u);
    EXPECT_EQ(t.frames[0].body, Bytes(Lit("\x01\xFF\xFEt\0\0\0")));
    EXPECT_EQ(t.frames[1].body, Bytes(Lit("\0image/png\0\x03\0p")));
    EXPECT_EQ(t.frames[2].body, Bytes(Lit("\x01" "deu\xFF\xFE" "d\0\0\0\xFF\xFE\xE9\0\0\0")));
    EXPECT_EQ(t.frames[3].id, Id("USLT"));
    EXPECT_EQ(t.frames[3].body, Bytes(Lit("\x01" "eng\xFF\xFE\0\0\xFF\xFE" "l\0\0\0")));
    EXPECT_EQ(t.frames[4].body, Bytes(Lit("\x01" "fra\xFF\xFE\0\0")));  // encoding 1 stays as it is
    EXPECT_EQ(t.frames[5].id, Id("RVAD"));

    frame none{Id("COMM"), Bytes("\x03" "eng")};  // no string to rebuild
    EXPECT_THROW(downgradeText23(none), parseError);
    frame high{Id("TIT2"), Bytes("\x83x")};
    EXPECT_THROW(downgradeText23(high), parseError);
}

std::string PictureOutcome(const std::string& body) {
    uint8_t type;
    const uint8_t* data;
    size_t length;
    try {
        std::vector<uint8_t> b = Bytes(body);
        parsePicture(b.data(), b.size(), type, data, length);
        return std::to_string(type) + ":" + std::string(reinterpret_cast<const char*>(data), length);
    } catch (const parseError&) {
        return "error";
    }
}

TEST(Id3Writer, ParsingPictures) {
    struct {
        std::string body, expected;
    } cases[] = {
        {Lit("\0image/png\0\x03" "desc\0DATA"), "3:DATA"},
        {Lit("\x01image/png\0\x04\xFF\xFE" "d\0\0\0DATA"), "4:DATA"},
        {Lit("\x02\0\x05\0d\0\0" "\0DATA"), "5:" + Lit("\0DATA")},  // the terminator is a whole unit
        {Lit("\x01\0\x03" "d\0"), "error"},                           // a 0 byte without its partner
        {Lit("\0\0\x19\0D"), "0:D"},                                  // type 25 is reported as 0
        {Lit("\0image/png\0\x03\0"), "error"},                      // no picture data
        {Lit("\0image/png"), "error"},                              // no MIME terminator
        {Lit("\0image/png\0"), "error"},                            // no type byte
        {Lit("\0\0\x03" "desc"), "error"},                            // no description terminator
        {Lit("\x04\0\x03\0D"), "error"},
        {Lit("\0"), "error"},
    };
    for (auto& c : cases) EXPECT_EQ(PictureOutcome(c.body), c.expected) << c.body;

    frame txxx{Id("TXXX"), Bytes(Lit("\0\0\x03\0D"))};
    EXPECT_EQ(pictureType(txxx), 0);
    EXPECT_THROW(pictureDescription(txxx), parseError);
    frame noData{Id("APIC"), Bytes(Lit("\0\0\x03\0"))};
    EXPECT_EQ(pictureType(noData), 0);
    frame noMime{Id("APIC"), Bytes("\0image/png")};
    EXPECT_THROW(pictureDescription(noMime), parseError);
    frame wide{Id("APIC"), Bytes(Lit("\x01\0\x03\xFF\xFE\xE9\0\0\0D"))};
    EXPECT_EQ(pictureDescription(wide), "\xC3\xA9");
}

TEST(Id3Writer, MakingPictures) {
    frame f{Id("TIT2"), Bytes("old")};
    const uint8_t data[] = {0x89, 'P', 'N', 'G'};
    makePicture(f, 4, "image/png", "h\xC3\xA9", data, sizeof data);
    EXPECT_EQ(f.id, Id("APIC"));
    EXPECT_EQ(f.body, Bytes(Lit("\0image/png\0\x04h\xE9\0\x89PNG")));
    EXPECT_EQ(pictureType(f), 4);
    EXPECT_EQ(pictureDescription(f), "h\xC3\xA9");
}

TEST(Id3Writer, PictureOrderAndMcdiRemoval) {
    auto picture = [](uint8_t type, char tagByte) {
        frame f;
        const uint8_t data[] = {uint8_t(tagByte)};
        makePicture(f, type, "", "", data, 1);
        return f;
    };
    tag t;
    t.frames = {picture(4, 'a'), frame{Id("TIT2"), Bytes("x")}, picture(3, 'b'), frame{Id("MCDI"), Bytes("c")},
                frame{Id("TALB"), Bytes("y")}, picture(3, 'c'), frame{Id("APIC"), Bytes("bad")}, frame{Id("MCDI"), {}}};
    EXPECT_EQ(removeMCDI(t), 2u);
    movePicturesLast(t);
    std::string order;
    for (const frame& f : t.frames) order += std::string(1, char(f.id >> 24)) + char(f.body.back());
    EXPECT_EQ(order, "TxTyAbAcAaAd");  // other frames, front covers, then the rest in their order
}

}  // namespace
