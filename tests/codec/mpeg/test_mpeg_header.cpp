// MPEG frame headers and Xing/Info/VBRI/LAME data: handmade headers and the fixtures beside mpg123, lame and ffprobe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codec/mpeg/mpeg_header.h"
#include "support/byte_builders.h"
#include "support/narrow.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A heap block of exactly n bytes, so that the sanitizer catches any read past it.
struct ExactBlock {
    explicit ExactBlock(const Bytes& bytes) : size(bytes.size()), data(new uint8_t[bytes.size()]) {
        std::memcpy(data.get(), bytes.data(), size);
    }
    size_t size;
    std::unique_ptr<uint8_t[]> data;
};

void PutBE(Bytes& b, size_t at, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = uint8_t(value >> (8 * (n - 1 - i)));
}

Bytes Frame(uint32_t header, size_t size) {
    Bytes b(size, 0);
    PutBE(b, 0, header, 4);
    return b;
}

struct HeaderCase {
    uint32_t header;
    const char* what;
    uint32_t version, layer, kbps, rate, channels, coefficient, paddingBytes, frameLength, crc;
};

// Header words written by hand, with the frame length each must give.
const HeaderCase kHeaders[] = {
    {0xFFFB9064, "MPEG-1 L3 128k 44.1k joint", 3, 1, 128, 44100, 2, 144, 0, 417, 0},
    {0xFFFB9264, "same with padding", 3, 1, 128, 44100, 2, 144, 1, 418, 0},
    {0xFFFA90C4, "MPEG-1 L3 with CRC, mono", 3, 1, 128, 44100, 1, 144, 0, 417, 1},
    {0xFFFBE400, "MPEG-1 L3 320k 48k stereo", 3, 1, 320, 48000, 2, 144, 0, 960, 0},
    {0xFFF38044, "MPEG-2 L3 64k 22.05k", 2, 1, 64, 22050, 2, 72, 0, 208, 0},
    {0xFFE348C4, "MPEG-2.5 L3 32k 8k mono", 0, 1, 32, 8000, 1, 72, 0, 288, 0},
    {0xFFFD8004, "MPEG-1 L2 128k 44.1k", 3, 2, 128, 44100, 2, 144, 0, 417, 0},
    {0xFFF58044, "MPEG-2 L2 64k 22.05k", 2, 2, 64, 22050, 2, 144, 0, 417, 0},
    // Layer I counts 4-byte slots: 12 * 128000 / 44100 = 34 slots, 35 with padding.
    {0xFFFF4000, "MPEG-1 L1 128k 44.1k", 3, 3, 128, 44100, 2, 48, 0, 136, 0},
    {0xFFFF4200, "MPEG-1 L1 128k 44.1k padded", 3, 3, 128, 44100, 2, 48, 4, 140, 0},
    {0xFFF74000, "MPEG-2 L1 64k 22.05k", 2, 3, 64, 22050, 2, 48, 0, 136, 0},
    {0xFFF74200, "MPEG-2 L1 64k 22.05k padded", 2, 3, 64, 22050, 2, 48, 4, 140, 0},
    {0xFFFFE400, "MPEG-1 L1 448k 48k", 3, 3, 448, 48000, 2, 48, 0, 448, 0},
};

TEST(MpegHeader, HandmadeHeadersGiveFieldsAndFrameLength) {
    for (const HeaderCase& c : kHeaders) {
        SCOPED_TRACE(c.what);
        Bytes frame = Frame(c.header, 1000);
        MpegHeaderInfo info;
        ASSERT_TRUE(info.Check(frame.data(), int32_t(frame.size()), true));
        EXPECT_EQ(info.versionBits, c.version);
        EXPECT_EQ(info.layerBits, c.layer);
        EXPECT_EQ(info.kbps, c.kbps);
        EXPECT_EQ(info.sampleRate, c.rate);
        EXPECT_EQ(info.channelCount, c.channels);
        EXPECT_EQ(info.coefficient, c.coefficient);
        EXPECT_EQ(info.paddingBytes, c.paddingBytes);
        EXPECT_EQ(info.frameLength, c.frameLength);
        EXPECT_EQ(info.crcPresent, c.crc);
        EXPECT_EQ(info.freeFormat, 0);
        EXPECT_EQ(info.xingPresent + info.infoPresent + info.vbriPresent + info.lamePresent, 0u);
    }
}

TEST(MpegHeader, EveryBitFieldLandsInItsMember) {
    // FF FB | 1001 01 1 1 | 10 10 1 1 11: 128 kbit/s, 48 kHz, padding, private, dual channel,
    // mode extension 2, copyright, original, emphasis 3.
    Bytes frame = Frame(0xFFFB97AF, 500);
    MpegHeaderInfo info;
    ASSERT_TRUE(info.Check(frame.data(), 500, true));
    EXPECT_EQ(info.bitrateIndex, 9u);
    EXPECT_EQ(info.rateIndex, 1u);
    EXPECT_EQ(info.padding, 1u);
    EXPECT_EQ(info.privateBit, 1u);
    EXPECT_EQ(info.channelMode, 2u);
    EXPECT_EQ(info.modeExtension, 2u);
    EXPECT_EQ(info.copyright, 1u);
    EXPECT_EQ(info.original, 1u);
    EXPECT_EQ(info.emphasis, 3u);
    EXPECT_EQ(info.channelCount, 2u);
}

TEST(MpegHeader, CheckRejectsInvalidHeadersAndShortFrames) {
    const struct {
        uint32_t header;
        const char* what;
    } invalid[] = {
        {0xFFFBF064, "bitrate index 15"}, {0xFFFB9C64, "rate index 3"}, {0xFFF99064, "layer bits 0"},
        {0xFFEB9064, "version bits 1"},   {0xFF7B9064, "a sync bit clear"},
    };
    for (const auto& c : invalid) {
        SCOPED_TRACE(c.what);
        Bytes frame = Frame(c.header, 500);
        MpegHeaderInfo info;
        EXPECT_FALSE(info.Check(frame.data(), 500, false));
        EXPECT_FALSE(info.Check(frame.data(), 500, true));
    }
    Bytes frame = Frame(0xFFFB9064, 417);
    MpegHeaderInfo info;
    EXPECT_FALSE(info.Check(frame.data(), 3, false));
    EXPECT_TRUE(info.Check(frame.data(), 4, false));
    EXPECT_FALSE(info.Check(frame.data(), 416, true));  // the frame is 417 bytes
    EXPECT_TRUE(info.Check(frame.data(), 417, true));
}

// A first frame with a Xing or Info tag at the given offset, its fields and a LAME extension.
struct XingFrame {
    Bytes bytes;
    size_t extensionAt;
};

XingFrame MakeXingFrame(uint32_t header, size_t size, size_t tagAt, const char* tag, uint32_t flags) {
    XingFrame f{Frame(header, size), 0};
    std::memcpy(&f.bytes[tagAt], tag, 4);
    PutBE(f.bytes, tagAt + 4, flags, 4);
    size_t at = tagAt + 8;
    if (flags & 1) PutBE(f.bytes, at, 1000, 4), at += 4;     // frames
    if (flags & 2) PutBE(f.bytes, at, 123456, 4), at += 4;   // bytes
    if (flags & 4) {
        for (int i = 0; i < 100; ++i) f.bytes[at + i] = uint8_t(i * 2);
        at += 100;
    }
    if (flags & 8) PutBE(f.bytes, at, 57, 4), at += 4;       // quality
    f.extensionAt = at;
    std::memcpy(&f.bytes[at], "LAME3.100", 9);
    f.bytes[at + 15] = 0x2F;  // radio ReplayGain, big-endian, left as it stands
    f.bytes[at + 16] = 0xA1;
    PutBE(f.bytes, at + 21, (576u << 12) | 1200u, 3);        // delay 576, padding 1200
    PutBE(f.bytes, at + 26, 0x01F4, 2);                      // preset 500
    PutBE(f.bytes, at + 28, 0x00102030, 4);                  // music length
    PutBE(f.bytes, at + 32, 0xBEEF, 2);                      // music CRC
    PutBE(f.bytes, at + 34, 0xCAFE, 2);                      // tag CRC
    return f;
}

template <typename T>
T HostValue(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

TEST(MpegHeader, XingFieldsAndLameExtension) {
    const struct {
        uint32_t header;
        size_t tagAt;
        const char* tag;
        uint32_t flags;
        size_t extensionFromTag;
    } cases[] = {
        {0xFFFB9064, 36, "Xing", 0xF, 120},  // MPEG-1 stereo, every field
        {0xFFFB9064, 36, "Xing", 0x3, 16},   // frames and bytes only
        {0xFFFB90C4, 21, "Info", 0xF, 120},  // MPEG-1 mono
        {0xFFF380C4, 13, "Xing", 0xF, 120},  // MPEG-2 mono
        {0xFFF38044, 21, "Info", 0x1, 12},   // MPEG-2 stereo
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.tagAt) + " flags " + std::to_string(c.flags));
        XingFrame f = MakeXingFrame(c.header, 417, c.tagAt, c.tag, c.flags);
        ASSERT_EQ(f.extensionAt - c.tagAt, c.extensionFromTag);
        MpegHeaderInfo info;
        ASSERT_TRUE(info.Check(f.bytes.data(), int32_t(f.bytes.size()), true));
        bool isXing = std::string(c.tag) == "Xing";
        EXPECT_EQ(info.xingPresent, isXing ? 1u : 0u);
        EXPECT_EQ(info.infoPresent, isXing ? 0u : 1u);
        EXPECT_EQ(std::memcmp(info.xing.tag, c.tag, 4), 0);
        EXPECT_EQ(info.xing.flags, c.flags);
        EXPECT_EQ(info.xing.frames, (c.flags & 1) ? 1000u : 0u);
        EXPECT_EQ(info.xing.bytes, (c.flags & 2) ? 123456u : 0u);
        EXPECT_EQ(info.xing.toc[50], (c.flags & 4) ? 100 : 0);
        EXPECT_EQ(info.xing.quality, (c.flags & 8) ? 57u : 0u);

        EXPECT_EQ(info.lamePresent, 1u);
        EXPECT_EQ(Narrow(info.encoderName), "LAME 3.100");
        EXPECT_EQ(info.LameEncoderDelay(), 576u);
        EXPECT_EQ(info.LameEndPadding(), 1200u);
        EXPECT_EQ(info.lame[15], 0x2F);
        EXPECT_EQ(info.lame[16], 0xA1);
        EXPECT_EQ(HostValue<uint16_t>(info.lame + 26) & 0x7FF, 500);
        EXPECT_EQ(HostValue<uint32_t>(info.lame + 28), 0x00102030u);
        EXPECT_EQ(HostValue<uint16_t>(info.lame + 32), 0xBEEF);
        EXPECT_EQ(HostValue<uint16_t>(info.lame + 34), 0xCAFE);
    }
}

TEST(MpegHeader, LameExtensionNeedsAPrintableFirstByte) {
    const struct {
        uint8_t first;
        bool accepted;
    } cases[] = {{'0', true}, {'z', true}, {'G', true}, {0x00, false}, {'/', false}, {'{', false}, {0xC0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.first));
        XingFrame f = MakeXingFrame(0xFFFB9064, 417, 36, "Xing", 0xF);
        f.bytes[f.extensionAt] = c.first;
        MpegHeaderInfo info;
        ASSERT_TRUE(info.Check(f.bytes.data(), 417, true));
        EXPECT_EQ(info.lamePresent, c.accepted ? 1u : 0u);
        EXPECT_EQ(info.encoderName.IsEmpty(), !c.accepted);
        EXPECT_EQ(info.lame[0], c.first);  // copied either way
    }
    // A name other than LAME gets no space: bytes 0-3, then 4-8.
    XingFrame f = MakeXingFrame(0xFFFB9064, 417, 36, "Info", 0xF);
    std::memcpy(&f.bytes[f.extensionAt], "Lavc59.37", 9);
    MpegHeaderInfo info;
    ASSERT_TRUE(info.Check(f.bytes.data(), 417, true));
    EXPECT_EQ(Narrow(info.encoderName), "Lavc59.37");
}

TEST(MpegHeader, ParseClearsTheEncoderDataOfTheFrameBefore) {
    XingFrame f = MakeXingFrame(0xFFFB9064, 417, 36, "Xing", 0xF);
    MpegHeaderInfo info;
    ASSERT_TRUE(info.Check(f.bytes.data(), 417, true));
    ASSERT_EQ(info.lamePresent, 1u);
    Bytes plain = Frame(0xFFFB9064, 417);
    ASSERT_TRUE(info.Check(plain.data(), 417, true));
    EXPECT_EQ(info.xingPresent + info.lamePresent, 0u);
    EXPECT_EQ(info.xing.frames, 0u);
    EXPECT_EQ(info.LameEncoderDelay(), 0u);
    EXPECT_EQ(Narrow(info.encoderName), "LAME 3.100");  // a parse only ever sets the name
}

Bytes MakeVbriFrame(uint32_t header, uint16_t entries, uint16_t entrySize, size_t size) {
    Bytes b = Frame(header, size);
    std::memcpy(&b[36], "VBRI", 4);
    PutBE(b, 40, 1, 2);        // version
    PutBE(b, 42, 2000, 2);     // delay
    PutBE(b, 44, 75, 2);       // quality
    PutBE(b, 46, 900000, 4);   // bytes
    PutBE(b, 50, 2400, 4);     // frames
    PutBE(b, 54, entries, 2);
    PutBE(b, 56, 3, 2);        // scale
    PutBE(b, 58, entrySize, 2);
    PutBE(b, 60, 6, 2);        // frames per entry
    for (size_t i = 0, at = 62; entrySize >= 1 && entrySize <= 4 && at + entrySize <= size; ++i, at += entrySize) {
        PutBE(b, at, uint32_t(i + 1), entrySize);
    }
    return b;
}

TEST(MpegHeader, VbriFieldsAndTable) {
    const struct {
        uint16_t entries, entrySize;
        uint32_t tableEntries;
        uint32_t value0, valueLast;  // table[0] and table[tableEntries]
    } cases[] = {
        {10, 2, 10, 3, 33},    // entries 0 .. 10 are read, each times the scale
        {10, 1, 10, 3, 33},
        {10, 4, 10, 3, 33},
        {10, 3, 10, 0, 0},     // an unknown entry size reads 0
        {600, 1, 499, 3, 0},   // 600 entries are read as 499 (500 values)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries of " + std::to_string(c.entrySize));
        Bytes frame = MakeVbriFrame(0xFFFB9064, c.entries, c.entrySize, 2000);
        MpegHeaderInfo info;
        ASSERT_TRUE(info.Check(frame.data(), int32_t(frame.size()), true));
        EXPECT_EQ(info.vbriPresent, 1u);
        EXPECT_EQ(info.xingPresent + info.infoPresent + info.lamePresent, 0u);
        EXPECT_EQ(Narrow(info.encoderName), "FhG");
        EXPECT_EQ(info.vbri.version, 1);
        EXPECT_EQ(info.vbri.delay, 2000);
        EXPECT_EQ(info.vbri.quality, 75);
        EXPECT_EQ(info.vbri.bytes, 900000u);
        EXPECT_EQ(info.vbri.frames, 2400u);
        EXPECT_EQ(info.vbri.tableEntries, c.tableEntries);
        EXPECT_EQ(info.vbri.tableScale, 3);
        EXPECT_EQ(info.vbri.framesPerEntry, 6);
        EXPECT_EQ(info.vbri.table[0], c.value0);
        if (c.entries == 600) {
            EXPECT_EQ(info.vbri.table[498], uint32_t(499 & 0xFF) * 3);  // one-byte entries
            EXPECT_EQ(info.vbri.table[499], uint32_t(500 & 0xFF) * 3);
        } else {
            EXPECT_EQ(info.vbri.table[c.tableEntries], c.valueLast);
            EXPECT_EQ(info.vbri.table[c.tableEntries + 1], 0u);
        }
    }
}

// Encoder headers that reach past the bytes given are read only as far as the bytes go
// (the blocks are exactly sized, so a read past them fails under the sanitizer).
TEST(MpegHeader, EncoderHeadersAreNotReadPastTheBytesGiven) {
    // MPEG-1 Layer III, 32 kbit/s, 48 kHz, stereo: a 96-byte frame, too short for the fields.
    const uint32_t shortHeader = 0xFFFB1404;
    {
        XingFrame f = MakeXingFrame(shortHeader, 200, 36, "Xing", 0xF);
        f.bytes.resize(96);
        ExactBlock block(f.bytes);
        MpegHeaderInfo info;
        ASSERT_TRUE(info.Check(block.data.get(), int32_t(block.size), true));
        EXPECT_EQ(info.frameLength, 96u);
        EXPECT_EQ(info.xingPresent, 1u);
        EXPECT_EQ(info.xing.frames, 1000u);   // what fits is read
        EXPECT_EQ(info.xing.bytes, 123456u);
        EXPECT_EQ(info.xing.quality, 0u);     // the table of contents did not fit
        EXPECT_EQ(info.lamePresent, 0u);
        EXPECT_TRUE(info.encoderName.IsEmpty());
    }
    {
        // Fields fit, the extension is cut short by one byte.
        XingFrame f = MakeXingFrame(0xFFFB9064, 417, 36, "Xing", 0xF);
        f.bytes.resize(f.extensionAt + 35);
        ExactBlock block(f.bytes);
        MpegHeaderInfo info;
        info.Parse(block.data.get(), int32_t(block.size));
        EXPECT_EQ(info.frameLength, 417u);
        EXPECT_EQ(info.xingPresent, 0u);  // the frame is not all there: nothing more is read
        MpegHeaderInfo direct;
        EXPECT_FALSE(direct.ParseLameTag(block.data.get() + f.extensionAt, 35));
        EXPECT_TRUE(direct.encoderName.IsEmpty());
        const uint8_t* end = direct.ParseXingFields(block.data.get() + 36, 50);
        EXPECT_EQ(end, block.data.get() + 36 + 50);
        EXPECT_EQ(direct.xing.frames, 1000u);
    }
    {
        // A table of 499 two-byte entries in a 96-byte frame: bytes 62-95 hold 17 of them.
        ExactBlock block(MakeVbriFrame(shortHeader, 499, 2, 96));
        MpegHeaderInfo info;
        ASSERT_TRUE(info.Check(block.data.get(), int32_t(block.size), true));
        EXPECT_EQ(info.vbriPresent, 1u);
        EXPECT_EQ(info.vbri.tableEntries, 499u);
        EXPECT_EQ(info.vbri.table[16], 17u * 3);
        EXPECT_EQ(info.vbri.table[17], 0u);
    }
}

TEST(MpegHeader, FreeFormatBitrateIsFoundFromTheNextHeader) {
    // MPEG-1 Layer III, 44.1 kHz, bitrate index 0: 400 kbit/s gives 144 * 400000 / 44100 = 1306 bytes.
    Bytes two = Frame(0xFFFB0064, 1306 + 4);
    PutBE(two, 1306, 0xFFFB0064, 4);
    MpegHeaderInfo info;
    ASSERT_TRUE(info.Check(two.data(), int32_t(two.size()), true));
    EXPECT_EQ(info.kbps, 400u);
    EXPECT_EQ(info.freeFormat, 1);
    EXPECT_EQ(info.frameLength, 1306u);

    // Layer I: the next header sits at a whole number of slots.
    Bytes layer1 = Frame(0xFFFF0000, 432 + 4);
    PutBE(layer1, 432, 0xFFFF0000, 4);
    ASSERT_TRUE(info.Check(layer1.data(), int32_t(layer1.size()), true));
    EXPECT_EQ(info.freeFormat, 1);
    EXPECT_EQ(info.frameLength, 432u);

    // No next header: no bitrate, and a frame length of 0, which a caller must step over.
    ExactBlock alone(Frame(0xFFFB0064, 1400));
    ASSERT_TRUE(info.Check(alone.data.get(), int32_t(alone.size), true));
    EXPECT_EQ(info.kbps, 0u);
    EXPECT_EQ(info.freeFormat, 0);
    EXPECT_EQ(info.frameLength, 0u);
    // Below 320 kbit/s the search does not look.
    Bytes slow = Frame(0xFFFB0064, 417 + 4);
    PutBE(slow, 417, 0xFFFB0064, 4);  // 128 kbit/s apart
    EXPECT_EQ(info.FindFreeFormatBitrate(slow.data(), int32_t(slow.size())), 0u);
}

// --- The fixtures, beside programs we did not write ---

Bytes ReadFixture(const std::string& name) {
    const std::string bytes = testbytes::FixtureBytes(name);
    return Bytes(bytes.begin(), bytes.end());
}

// Standard output of a shell command.
std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
    return out;
}

using testbytes::FixturePath;

// mpg123's line about the first frame, e.g. "MPEG 1.0 L III cbr128 44100 j-s".
std::string Mpg123StreamLine(const std::string& name) {
    std::string all = RunCommand("mpg123 -v -t -n 1 '" + FixturePath(name) + "' 2>&1");
    size_t at = all.find("\nMPEG ");
    if (at == std::string::npos) return "";
    return all.substr(at + 1, all.find('\n', at + 1) - at - 1);
}

// Frames mpg123 decodes with no gapless trimming (it skips a Xing/Info frame).
uint64_t Mpg123DecodedFrames(const std::string& name, const MpegHeaderInfo& first) {
    std::string pcm = RunCommand("mpg123 --no-gapless -q -s '" + FixturePath(name) + "'");
    return pcm.size() / (2 * first.channelCount * first.coefficient * 8);
}

struct Walk {
    MpegHeaderInfo first;
    uint64_t frames = 0;
    bool endsOnFrameBoundary = false;
};

// Steps from frame to frame by the parsed lengths; a free-format frame with no header after it
// (the last one) has no measurable length and ends the walk.
Walk WalkFrames(const Bytes& file) {
    Walk walk;
    size_t pos = 0;
    MpegHeaderInfo info;
    while (pos < file.size()) {
        if (!info.Check(file.data() + pos, int32_t(file.size() - pos), true)) return walk;
        if (walk.frames == 0) walk.first = info;
        ++walk.frames;
        if (info.frameLength == 0) {
            walk.endsOnFrameBoundary = info.bitrateIndex == 0 && file.size() - pos <= walk.first.frameLength + 1;
            return walk;
        }
        pos += info.frameLength;
    }
    walk.endsOnFrameBoundary = pos == file.size();
    return walk;
}

const char* const kModeNames[] = {"stereo", "j-s", "dual", "mono"};
const char* const kVersionNames[] = {"2.5", "", "2.0", "1.0"};
const char* const kLayerNames[] = {"", "III", "II", "I"};

TEST(MpegHeaderFixtures, FirstFrameAndFrameWalkAgreeWithMpg123) {
    const char* const fixtures[] = {
        "lame_cbr128.mp3",         "lame_vbr_v2.mp3",          "lame_notag.mp3",
        "lame_mpeg2_22k_mono.mp3", "lame_mpeg25_8k_mono.mp3",  "twolame_l2_128.mp2",
        "lame_freeformat_400.mp3", "twolame_freeformat_400.mp2", "layer1_44k_128.mp1",
        "vbri.mp3",                "xing_nolame.mp3",
    };
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        Bytes file = ReadFixture(name);
        ASSERT_FALSE(file.empty());
        Walk walk = WalkFrames(file);
        ASSERT_TRUE(walk.endsOnFrameBoundary) << "frame lengths do not lead from header to header";
        const MpegHeaderInfo& first = walk.first;

        std::string line = Mpg123StreamLine(name);
        ASSERT_FALSE(line.empty());
        std::string rate = " " + std::to_string(first.sampleRate) + " ";
        std::string expected = std::string("MPEG ") + kVersionNames[first.versionBits] + " L " +
                               kLayerNames[first.layerBits] + " ";
        EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
        EXPECT_NE(line.find(rate), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.rfind(' ') + 1), kModeNames[first.channelMode]) << line;
        if (line.find(" vbr ") != std::string::npos) {
            EXPECT_EQ(first.xingPresent, 1u) << line;
        } else {
            EXPECT_NE(line.find(" cbr" + std::to_string(first.kbps) + " "), std::string::npos) << line;
        }
        EXPECT_EQ(first.freeFormat, std::string(name).find("freeformat") != std::string::npos ? 1 : 0);

        uint64_t headerFrames = (first.xingPresent || first.infoPresent) ? 1 : 0;
        EXPECT_EQ(Mpg123DecodedFrames(name, first) + headerFrames, walk.frames);
        if (headerFrames) {
            EXPECT_EQ(first.xing.frames + 1, walk.frames);
            EXPECT_EQ(first.xing.bytes, file.size());
        }
    }
}

// ffprobe's start time of a LAME-tagged file is the encoder delay plus the decoder's 529 samples.
uint32_t FfprobeStartSamples(const std::string& name, uint32_t rate) {
    std::string text = RunCommand("ffprobe -v error -show_entries stream=start_time -of default=nw=1:nk=1 '" +
                           FixturePath(name) + "'");
    return uint32_t(std::lround(std::stod(text) * rate));
}

// Sample frames lame decodes, trimmed by its own reading of the LAME header.
uint64_t LameDecodedSamples(const std::string& name, uint32_t channels) {
    return RunCommand("lame --quiet --decode -t '" + FixturePath(name) + "' -").size() / (2 * channels);
}

TEST(MpegHeaderFixtures, LameHeadersGiveTheEncoderDelayPaddingAndName) {
    std::string lameVersion = RunCommand("lame --version");
    size_t at = lameVersion.find("version ");
    ASSERT_NE(at, std::string::npos);
    std::string version = lameVersion.substr(at + 8, lameVersion.find(' ', at + 8) - at - 8);

    const struct {
        const char* name;
        bool xing;  // else Info
    } fixtures[] = {
        {"lame_cbr128.mp3", false},         {"lame_vbr_v2.mp3", true},
        {"lame_mpeg2_22k_mono.mp3", true},  {"lame_mpeg25_8k_mono.mp3", false},
        {"lame_freeformat_400.mp3", false},
    };
    for (const auto& f : fixtures) {
        SCOPED_TRACE(f.name);
        Bytes file = ReadFixture(f.name);
        MpegHeaderInfo info;
        ASSERT_TRUE(info.Check(file.data(), int32_t(file.size()), true));
        EXPECT_EQ(info.xingPresent, f.xing ? 1u : 0u);
        EXPECT_EQ(info.infoPresent, f.xing ? 0u : 1u);
        ASSERT_EQ(info.lamePresent, 1u);
        EXPECT_EQ(Narrow(info.encoderName), "LAME " + version);

        uint64_t samples = uint64_t(info.xing.frames) * info.coefficient * 8;
        uint64_t trimmed = samples - info.LameEncoderDelay() - info.LameEndPadding();
        EXPECT_EQ(trimmed, LameDecodedSamples(f.name, info.channelCount));
        if (!info.freeFormat) {  // ffprobe cannot read free format
            EXPECT_EQ(info.LameEncoderDelay() + 529, FfprobeStartSamples(f.name, info.sampleRate));
        }
    }
}

TEST(MpegHeaderFixtures, XingWithoutLameAndVbri) {
    Bytes xing = ReadFixture("xing_nolame.mp3");
    MpegHeaderInfo info;
    ASSERT_TRUE(info.Check(xing.data(), int32_t(xing.size()), true));
    EXPECT_EQ(info.xingPresent, 1u);
    EXPECT_EQ(info.lamePresent, 0u);
    EXPECT_TRUE(info.encoderName.IsEmpty());

    Bytes vbri = ReadFixture("vbri.mp3");
    MpegHeaderInfo header;
    ASSERT_TRUE(header.Check(vbri.data(), int32_t(vbri.size()), true));
    EXPECT_EQ(header.vbriPresent, 1u);
    EXPECT_EQ(header.xingPresent + header.infoPresent + header.lamePresent, 0u);
    EXPECT_EQ(Narrow(header.encoderName), "FhG");
    EXPECT_EQ(header.vbri.bytes, vbri.size());
    // mpg123 decodes the VBRI frame itself as one silent frame.
    EXPECT_EQ(uint64_t(header.vbri.frames) + 1, Mpg123DecodedFrames("vbri.mp3", header));
    uint64_t tableBytes = 0;
    for (uint32_t i = 0; i <= header.vbri.tableEntries; ++i) tableBytes += header.vbri.table[i];
    EXPECT_EQ(tableBytes, vbri.size() - header.frameLength);
}

}  // namespace
