// The average bitrate from the data, or from the encoder header's counts where the file
// disagrees with them (joined and cut files), never beyond what the format can have.
#include <gtest/gtest.h>

#include "codec/mpeg/stream_bitrate.h"

namespace {

constexpr BitrateRange kLayer3{32, 320};
constexpr BitrateRange kFree{32, 640};

TEST(AverageBitrate, FromTheDataOrTheHeadersCounts) {
    struct Case {
        const char* name;
        AverageBitrateInput in;
        int32_t expected;
    };
    const Case cases[] = {
        {"CBR without a header", {4000000, 250000, false, 0, 417, 0, kLayer3}, 128000},
        {"header agrees within a frame", {1000000, 40000, true, 1000300, 417, 0, kLayer3}, 200000},
        {"header agrees to the byte", {1000000, 40000, true, 1000000, 417, 0, kLayer3}, 200000},
        // 20 files joined: the first one's header counts its own bytes and length.
        {"joined", {20000000, 40000, true, 1000000, 417, 0, kLayer3}, 200000},
        // A tenth of the file: the header still gives the whole length, and the bytes it had.
        {"cut", {100000, 40000, true, 1000000, 417, 0, kLayer3}, 200000},
        {"a frame's worth more", {1000418, 40000, true, 1000000, 417, 0, kLayer3}, 200000},
        {"header without a byte count, data agrees", {1000000, 40000, true, 0, 417, 150000, kLayer3}, 200000},
        {"header without a byte count, data too dense", {20000000, 40000, true, 0, 417, 150000, kLayer3}, 150000},
        {"header without a byte count, data too sparse", {10000, 40000, true, 0, 417, 150000, kLayer3}, 150000},
        {"never above the format's highest", {20000000, 40000, true, 0, 417, 0, kLayer3}, 320000},
        {"free format up to 640 kbit/s", {3500000, 40000, false, 0, 1306, 0, kFree}, 640000},
        {"no length", {1000000, 0, true, 1000000, 417, 150000, kLayer3}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AverageBitrate(c.in), c.expected) << c.name;
}

TEST(AverageBitrate, FormatRanges) {
    const BitrateRange mpeg1Layer1 = FormatBitrates(3, 3, false), mpeg2Layer3 = FormatBitrates(2, 1, false);
    EXPECT_EQ(mpeg1Layer1.lowest, 32u);
    EXPECT_EQ(mpeg1Layer1.highest, 448u);
    EXPECT_EQ(FormatBitrates(3, 2, false).highest, 384u);
    EXPECT_EQ(FormatBitrates(3, 1, false).highest, 320u);
    EXPECT_EQ(mpeg2Layer3.lowest, 8u);
    EXPECT_EQ(mpeg2Layer3.highest, 160u);
    EXPECT_EQ(FormatBitrates(0, 3, false).highest, 256u);
    EXPECT_EQ(FormatBitrates(3, 1, true).highest, 640u);
}

}  // namespace
