// How the frames at the end of the audio data end: on a frame boundary, inside a frame, or with
// nothing to tell by, for whole encoder output with bytes added after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "codec/mpeg/truncation.h"
#include "support/byte_builders.h"

namespace {

using testbytes::FixtureBytes;
using testbytes::Noise;

MpegHeaderInfo FirstHeader(const std::string& file) {
    MpegHeaderInfo first;
    first.Parse(reinterpret_cast<const uint8_t*>(file.data()), int32_t(file.size()));
    return first;
}

// The last bytes of data in a heap block of exactly their size, so that the sanitizer catches a
// read past the end.
FrameRunEnd WalkTail(const std::string& data, size_t tailBytes, const MpegHeaderFields& first) {
    const size_t n = std::min(tailBytes, data.size());
    std::unique_ptr<uint8_t[]> block(new uint8_t[n]);
    std::memcpy(block.get(), data.data() + data.size() - n, n);
    return WalkFramesToEnd(block.get(), uint32_t(n), n == data.size(), first);
}

// Each fixture starts with a frame and ends after a whole one; what follows it decides.
TEST(WalkFramesToEnd, TellsWhereTheLastFrameEnds) {
    const std::string noise = Noise(700, 5);
    struct Case {
        std::string after;  // bytes after the whole file; "prefix N": its own first N bytes
        FrameRunEnd expected;
    };
    const Case cases[] = {
        {"", FrameRunEnd::kWhole},
        {"prefix 100", FrameRunEnd::kInsideFrame},  // the next frame begun, cut in its body
        {"prefix 2", FrameRunEnd::kInsideFrame},    // cut inside the next header
        {std::string(3, '\0'), FrameRunEnd::kWhole},
        {noise, FrameRunEnd::kWhole},
    };
    for (const char* name : {"lame_notag.mp3", "lame_cbr128.mp3", "lame_vbr_v2.mp3", "lame_mpeg25_8k_mono.mp3",
                             "twolame_l2_128.mp2", "layer1_44k_128.mp1"}) {
        const std::string file = FixtureBytes(name);
        const MpegHeaderInfo first = FirstHeader(file);
        for (const Case& c : cases) {
            const bool prefix = c.after.rfind("prefix ", 0) == 0;
            const std::string data = file + (prefix ? file.substr(0, std::stoul(c.after.substr(7))) : c.after);
            // From the first frame on, and from the middle of some frame as the stream's tail walk.
            EXPECT_EQ(WalkTail(data, data.size(), first), c.expected) << name << " + " << c.after.size() << " bytes";
            EXPECT_EQ(WalkTail(data, 8192, first), c.expected) << name << " + " << c.after.size() << " bytes, tail";
        }
    }
}

// Bytes that hold no frame chain, and free format, whose last frame has no length to measure,
// give nothing to judge by: never "inside a frame".
TEST(WalkFramesToEnd, WithoutFramesToMeasureSaysNothing) {
    const MpegHeaderInfo first = FirstHeader(FixtureBytes("lame_notag.mp3"));
    const std::string noise = Noise(8192, 7);
    EXPECT_EQ(WalkTail(noise, 8192, first), FrameRunEnd::kUnknown);
    EXPECT_EQ(WalkTail(noise, 8192 - 1, first), FrameRunEnd::kUnknown);

    const std::string free = FixtureBytes("twolame_freeformat_400.mp2");
    const MpegHeaderInfo freeFirst = FirstHeader(free);
    for (size_t cut : {size_t(0), size_t(500)})
        EXPECT_EQ(WalkTail(free.substr(0, free.size() - cut), 8192, freeFirst), FrameRunEnd::kUnknown) << cut;
}

}  // namespace
