// Confirming a first frame by a run of frames of its kind: encoder output confirms wherever it
// starts, two false headers in a row do not, and a container's framing is crossed only by the
// rule that allows it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "codec/mpeg/frame_run.h"
#include "codec/mpeg/mpeg_header.h"
#include "support/byte_builders.h"

namespace {

using testbytes::FixtureBytes;
using testbytes::Noise;

bool Confirms(const std::string& bytes, uint32_t at, const FrameRunRule& rule, bool endsData = false) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size()]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    return ConfirmsFrameRun(block.get(), uint32_t(bytes.size()), at, rule, endsData);
}

uint32_t FrameLength(const std::string& bytes, size_t at) {
    MpegHeaderInfo h;
    h.Parse(reinterpret_cast<const uint8_t*>(bytes.data()) + at, int32_t(bytes.size() - at));
    return h.frameLength;
}

// The file's frames, each with `gap` bytes of framing after it.
std::string Framed(const std::string& file, size_t gap) {
    std::string out;
    for (size_t at = 0; at < file.size();) {
        const uint32_t n = FrameLength(file, at);
        if (n == 0 || at + n > file.size()) break;
        out += file.substr(at, n) + Noise(gap, uint32_t(at));
        at += n;
    }
    return out;
}

const char* const kFixtures[] = {"lame_cbr128.mp3", "lame_vbr_v2.mp3", "lame_mpeg25_8k_mono.mp3", "lame_mpeg2_22k_mono.mp3",
                                 "twolame_l2_128.mp2", "layer1_44k_128.mp1", "lame_freeformat_400.mp3",
                                 "twolame_freeformat_400.mp2", "vbri.mp3"};

TEST(FrameRun, EncoderOutputConfirmsAfterJunkAndInsideFraming) {
    const std::string junk = Noise(777, 11);
    for (const char* name : kFixtures) {
        const std::string file = FixtureBytes(name);
        EXPECT_TRUE(Confirms(file, 0, kRunPastJunk)) << name;
        EXPECT_TRUE(Confirms(junk + file, uint32_t(junk.size()), kRunPastJunk)) << name;
        // Matroska puts a block header of a few bytes before each frame. (A free-format frame is
        // measured by the header right after it, so framing leaves it without a length.)
        const std::string framed = Framed(file, 7);
        EXPECT_EQ(Confirms(framed, 0, kRunInFramedContainer), std::strstr(name, "freeformat") == nullptr) << name;
        EXPECT_FALSE(Confirms(framed, 0, kRunPastJunk)) << name;
    }
}

TEST(FrameRun, FalseSyncsAndShortRunsDoNotConfirm) {
    const std::string file = FixtureBytes("lame_notag.mp3");
    const uint32_t first = FrameLength(file, 0);
    const std::string noise = Noise(20000, 13);
    // Two headers in a row inside noise, as sample data holds them: the frame and the next header.
    const std::string two = noise.substr(0, 5000) + file.substr(0, first + 4) + noise.substr(5000);
    EXPECT_TRUE(Confirms(two, 5000, {2, 0}));
    EXPECT_FALSE(Confirms(two, 5000, kRunPastJunk));
    EXPECT_FALSE(Confirms(two, 5000, kRunInFramedContainer));
    // Three frames, then another rate: the fourth header is of another kind.
    const std::string other = FixtureBytes("lame_mpeg2_22k_mono.mp3");
    size_t three = 0;
    for (int i = 0; i < 3; ++i) three += FrameLength(file, three);
    EXPECT_FALSE(Confirms(file.substr(0, three) + other, 0, kRunPastJunk));
    EXPECT_TRUE(Confirms(file.substr(0, three) + other, 0, {3, 0}));
    // Those three frames are a whole stream when they end the audio data, not when more may follow.
    EXPECT_TRUE(Confirms(file.substr(0, three), 0, kRunPastJunk, true));
    EXPECT_FALSE(Confirms(file.substr(0, three), 0, kRunPastJunk, false));
    // One frame alone proves nothing, and a frame cut by the end of the bytes is no frame.
    EXPECT_FALSE(Confirms(file.substr(0, first), 0, kRunPastJunk, true));
    EXPECT_FALSE(Confirms(file.substr(0, first - 1), 0, kRunPastJunk, true));
    EXPECT_FALSE(Confirms(noise, 0, kRunPastJunk));
    EXPECT_FALSE(Confirms(file, uint32_t(file.size()), kRunPastJunk));
}

// A free-format stream keeps its first frame's length (as libmpg123 does): a false sync word inside
// a later frame, which a measure of that frame alone would take for its end, breaks no run.
TEST(FrameRun, FreeFormatFramesKeepTheFirstFramesLength) {
    std::string file = FixtureBytes("lame_freeformat_400.mp3");
    const uint32_t first = FrameLength(file, 0);
    ASSERT_GT(first, 1100u);
    file.replace(first + 1100, 4, file.substr(0, 4));
    EXPECT_TRUE(Confirms(file, 0, kRunPastJunk));
    EXPECT_TRUE(Confirms(file, 0, {2, 0}));
    const FrameRun run = WalkFrameRun(reinterpret_cast<const uint8_t*>(file.data()), uint32_t(file.size()), 0, 0, 4);
    EXPECT_EQ(run.frames, 4u);
    EXPECT_GE(run.end, 4u * first);
}

// The frames after lame's Info frame are all 128 kbit/s in its CBR output; a VBR run lies in its range.
TEST(FrameRun, MeanBitrateOfTheFramesThatFollow) {
    const std::string cbr = FixtureBytes("lame_cbr128.mp3"), vbr = FixtureBytes("lame_vbr_v2.mp3");
    EXPECT_EQ(MeanRunBitrate(reinterpret_cast<const uint8_t*>(cbr.data()), uint32_t(cbr.size()), FrameLength(cbr, 0), 20),
              128000);
    const int64_t mean =
        MeanRunBitrate(reinterpret_cast<const uint8_t*>(vbr.data()), uint32_t(vbr.size()), FrameLength(vbr, 0), 20);
    EXPECT_GE(mean, 32000);
    EXPECT_LE(mean, 320000);
    const std::string noise = Noise(5000, 17);
    EXPECT_EQ(MeanRunBitrate(reinterpret_cast<const uint8_t*>(noise.data()), uint32_t(noise.size()), 0, 20), 0);
}

}  // namespace
