// Gapless arithmetic, and what libmpg123 itself trims for each kind of encoder header.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec/mpeg/gapless.h"
#include "support/byte_builders.h"

namespace {

using Kind = EncoderHeaderKind;

TEST(Gapless, TotalsAndOffsetsPerHeaderKind) {
    struct Case {
        const char* what;
        GaplessInput in;
        GaplessResult expected;
    };
    const Case cases[] = {
        // libmpg123 already removed the start trim: positions count from the PCM's first sample.
        {"Xing+LAME", {Kind::kXingOrInfo, 1000, 1152, 576, 1200, 0, kNoEndSample}, {1150224, 0, 1150224, 0}},
        {"Xing with range", {Kind::kXingOrInfo, 1000, 1152, 576, 1200, 4410, 100000}, {1150224, 4410, 100000, 0}},
        // The frames do not cover the padding: the total stops at 0.
        {"tiny Xing", {Kind::kXingOrInfo, 1, 1152, 576, 1200, 0, kNoEndSample}, {0, 0, kNoEndSample, 0}},
        // VBRI frames stay in the PCM with their delay: the whole trim offsets positions.
        {"VBRI", {Kind::kVbri, 100, 1152, 319, 0, 0, kNoEndSample}, {114881, 2000, 116881, 2000}},
        {"VBRI with range", {Kind::kVbri, 100, 1152, 0, 0, 10, 500}, {115200, 1691, 2181, 1681}},
        {"no header", {Kind::kNone, 100, 1152, 576, 1200, 7, 99}, {0, 7, 99, 0}},
    };
    for (const Case& c : cases) {
        GaplessResult r = ComputeGapless(c.in);
        EXPECT_EQ(r.totalSamples, c.expected.totalSamples) << c.what;
        EXPECT_EQ(r.startTrim, c.expected.startTrim) << c.what;
        EXPECT_EQ(r.endSample, c.expected.endSample) << c.what;
        EXPECT_EQ(r.trimInPcm, c.expected.trimInPcm) << c.what;
    }
}

TEST(Gapless, VbriDelayLosesTheDecoderDelayAndTheHeaderFrame) {
    EXPECT_EQ(DelayFromVbri(2000, 1152), 319);
    EXPECT_EQ(DelayFromVbri(1500, 1152), 0);
    EXPECT_EQ(DelayFromVbri(100, 1152), 0);
    EXPECT_EQ(DelayFromVbri(2257, 1152), 576);
}

// Decodes a file through libmpg123's feed interface to float, as the stream driver sets it up.
std::vector<float> DecodeWithLibrary(const std::string& path, bool gapless, int& channels) {
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    long flags = MPG123_QUIET | MPG123_SEEKBUFFER | MPG123_FUZZY | (gapless ? MPG123_GAPLESS : 0);
    mpg123_param(h, MPG123_FLAGS, flags, 0);
    mpg123_format_none(h);
    const long* rates;
    size_t n;
    mpg123_rates(&rates, &n);
    for (size_t i = 0; i < n; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(h);
    std::vector<float> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    unsigned char buf[4096];
    size_t got;
    while (f && (got = std::fread(buf, 1, sizeof buf, f)) > 0) {
        mpg123_feed(h, buf, got);
        for (;;) {
            off_t frame;
            unsigned char* audio;
            size_t bytes;
            int r = mpg123_decode_frame(h, &frame, &audio, &bytes);
            if (r == MPG123_NEW_FORMAT) {
                long rate;
                int enc;
                mpg123_getformat(h, &rate, &channels, &enc);
                continue;
            }
            if (r != MPG123_OK) break;
            const float* s = reinterpret_cast<const float*>(audio);
            out.insert(out.end(), s, s + bytes / 4);
        }
    }
    if (f) std::fclose(f);
    mpg123_delete(h);
    return out;
}

// Experiment pinned as a test: where the gapless decode lies inside the plain decode. Should a
// new libmpg123 trim differently, LibraryTrimsStart and this table must change together.
TEST(Gapless, WhatLibmpg123TrimsPerHeaderKind) {
    struct Case {
        const char* file;
        Kind kind;
        int64_t fileFrames;   // frames in the file, the header frame included
        int64_t startCut;     // samples the gapless decode lacks at the start of the plain one
        int64_t endCut;       // and at its end
    };
    const Case cases[] = {
        {"lame_vbr_v2.mp3", Kind::kXingOrInfo, 79, 576 + kDecoderDelay, 1080 - kDecoderDelay},
        {"lame_cbr128.mp3", Kind::kXingOrInfo, 79, 576 + kDecoderDelay, 1080 - kDecoderDelay},
        {"xing_nolame.mp3", Kind::kXingOrInfo, 79, kDecoderDelay, 0},
        {"vbri.mp3", Kind::kVbri, 79, 0, 0},
        {"lame_notag.mp3", Kind::kNone, 78, 0, 0},
    };
    for (const Case& c : cases) {
        int channels = 0;
        const std::string path = testbytes::FixturePath(c.file);
        std::vector<float> gapless = DecodeWithLibrary(path, true, channels);
        std::vector<float> plain = DecodeWithLibrary(path, false, channels);
        ASSERT_GT(channels, 0) << c.file;
        const int64_t g = gapless.size() / channels, p = plain.size() / channels;
        // A Xing or Info frame is never decoded; a VBRI frame is decoded as silence.
        const int64_t headerFrames = c.kind == Kind::kXingOrInfo ? 1 : 0;
        EXPECT_EQ(p, (c.fileFrames - headerFrames) * 1152) << c.file;
        EXPECT_EQ(p - g, c.startCut + c.endCut) << c.file;
        const size_t window = 4096 * channels;
        ASSERT_GT(gapless.size(), window);
        EXPECT_EQ(0, std::memcmp(gapless.data() + 2048 * channels, plain.data() + (c.startCut + 2048) * channels,
                                 window * sizeof(float)))
            << c.file;
        EXPECT_EQ(LibraryTrimsStart(c.kind), c.startCut != 0 || headerFrames != 0) << c.file;
    }
}

TEST(Gapless, SeekTargetsStayWithinWhatBoundsThem) {
    struct Case {
        const char* what;
        uint64_t position;
        SeekBounds bounds;  // start trim, range end, total, exact, trim in PCM, block bytes
        int64_t target;
    };
    const Case cases[] = {
        {"moved by the start trim", 1000, {1105, kNoEndSample, 0, false, 0, 4}, 2105},
        {"held at the range end", 50000, {0, 40000, 0, false, 0, 4}, 40000},
        {"held at an exact total, with the trim left in the PCM", 90000, {1681, kNoEndSample, 80000, true, 1681, 4},
         81681},
        {"a total from the bitrate bounds nothing", 90000, {0, kNoEndSample, 80000, false, 0, 4}, 90000},
        {"a far target keeps its byte count in range", UINT64_MAX, {529, kNoEndSample, 0, false, 0, 8},
         INT64_MAX / 2 / 8},
    };
    for (const Case& c : cases) EXPECT_EQ(SeekTargetSample(c.position, c.bounds), c.target) << c.what;
}

TEST(Gapless, InterpolatedSeekBytesStayInTheData) {
    EXPECT_EQ(InterpolatedByte(1000, 11000, 25, 100), 3500);
    EXPECT_EQ(InterpolatedByte(1000, 11000, 150, 100), 11000);  // past the total: the end
    EXPECT_EQ(InterpolatedByte(1000, int64_t(1) << 42, int64_t(1) << 40, int64_t(1) << 41), 1000 + (((int64_t(1) << 42) - 1000) >> 1));
}

}  // namespace
