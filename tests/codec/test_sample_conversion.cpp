// Float-to-output sample conversion: rounding, saturation, byte layout and the by-channel modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "codec/mpeg/sample_conversion.h"

namespace {

int64_t ReadSigned(const std::vector<uint8_t>& b, size_t width) {
    int64_t v = 0;
    for (size_t i = 0; i < width; ++i) v |= int64_t(b[i]) << (8 * i);
    int64_t sign = int64_t(1) << (8 * width - 1);
    return (v ^ sign) - sign;
}

int64_t ConvertOne(int32_t mode, float x) {
    std::vector<uint8_t> out(8, 0xEE);
    ConvertFloatSamples(mode, &x, 1, out.data(), nullptr, 1);
    if (mode == XSampleConverter::kUInt8) return out[0];
    return ReadSigned(out, SampleBytesOfMode(mode));
}

struct Case {
    int32_t mode;
    float x;
    int64_t expected;
};

TEST(SampleConversion, RoundsAndSaturatesPerMode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {XSampleConverter::kInt16, 1.0f, 32767},         {XSampleConverter::kInt16, -1.0f, -32768},
        {XSampleConverter::kInt16, 0.5f, 16384},         {XSampleConverter::kInt16, -0.5f, -16384},
        {XSampleConverter::kInt16, 0.0f, 0},             {XSampleConverter::kInt16, -1.0f / 131072, 0},
        {XSampleConverter::kInt16, 1.0f / 65536, 1},     {XSampleConverter::kInt16, -1.0f / 65536, -1},
        // Just below half a step: x * 32768 + 0.5 is not exact in single precision and would round up.
        {XSampleConverter::kInt16, std::nextafter(0.5f, 0.0f) / 32768, 0},
        {XSampleConverter::kInt16, -std::nextafter(0.5f, 0.0f) / 32768, 0},
        {XSampleConverter::kInt16, 32767.5f / 32768, 32767},  {XSampleConverter::kInt16, -32767.5f / 32768, -32768},
        {XSampleConverter::kInt16, 1.5f / 32768, 2},     {XSampleConverter::kInt16, -2.5f / 32768, -3},
        {XSampleConverter::kInt16Channels, -1.0f / 131072, -1}, {XSampleConverter::kInt16Channels, 1.0f / 131072, 0},
        {XSampleConverter::kInt16Channels, 1.0f, 32767}, {XSampleConverter::kInt16Channels, -1.0f, -32768},
        {XSampleConverter::kInt24, 1.0f, 8388607},       {XSampleConverter::kInt24, -1.0f, -8388608},
        {XSampleConverter::kInt24, 0.0f, 0},             {XSampleConverter::kInt24Channels, 0.0f, 0},
        {XSampleConverter::kInt24Channels, -1.0f / (1 << 25), -1},
        {XSampleConverter::kInt32, 1.0f, 2147483647},    {XSampleConverter::kInt32, -1.0f, -2147483648LL},
        {XSampleConverter::kInt32, 0.0f, 0},
        // Ties at 32-bit scale go to even, as in libmpg123's own 32- and 24-bit output; a quiet
        // sample of a real file (-24320.5 at that scale) shows the difference at 24 bits.
        {XSampleConverter::kInt32, 2.5f / 2147483648.0f, 2},
        {XSampleConverter::kInt32, -3.5f / 2147483648.0f, -4},
        {XSampleConverter::kInt24Channels, -24320.5f / 2147483648.0f, -95},
        {XSampleConverter::kUInt8, 0.0f, 128},           {XSampleConverter::kUInt8, 1.0f, 255},
        {XSampleConverter::kUInt8, 2.5f, 255},           {XSampleConverter::kUInt8, -1.0f, 0},
        {XSampleConverter::kUInt8, -7.0f, 0},
        // Values no decoder should give still convert to something defined.
        {XSampleConverter::kInt16, nan, 0},              {XSampleConverter::kInt32, nan, 0},
        {XSampleConverter::kInt16, inf, 32767},          {XSampleConverter::kInt16, -inf, -32768},
        {XSampleConverter::kInt32, 1e30f, 2147483647},   {XSampleConverter::kInt24, -1e30f, -8388608},
        {XSampleConverter::kInt24Channels, nan, 0},     {XSampleConverter::kInt16Channels, 1e30f, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertOne(c.mode, c.x), c.expected) << "mode " << c.mode << " x " << c.x;
}

TEST(SampleConversion, StoresLittleEndianBytes) {
    float in[] = {1.0f, -1.0f};
    uint8_t out[6];
    ConvertFloatSamples(XSampleConverter::kInt24, in, 2, out, nullptr, 1);
    const uint8_t expected[] = {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    EXPECT_EQ(0, std::memcmp(out, expected, 6));

    float f[] = {0.25f, -3.5f};
    uint8_t fo[8], fd[16];
    ConvertFloatSamples(XSampleConverter::kFloat32, f, 2, fo, nullptr, 1);
    EXPECT_EQ(0, std::memcmp(fo, f, 8));
    ConvertFloatSamples(XSampleConverter::kFloat64, f, 2, fd, nullptr, 1);
    double d[2];
    std::memcpy(d, fd, 16);
    EXPECT_EQ(d[0], 0.25);
    EXPECT_EQ(d[1], -3.5);
}

TEST(SampleConversion, ByChannelModesShiftByEachChannelsBits) {
    // Channel 0 is a 16-bit state, channel 1 a 24-bit one: in the 24-bit mode the first keeps
    // only 16 significant bits, the second 24.
    const float x = 0.25f + 1.0f / (1 << 22);
    const float in[] = {x, x, x, x};
    const uint32_t bits[] = {16, 24};
    uint8_t out[12];
    ConvertFloatSamples(XSampleConverter::kInt24Channels, in, 4, out, bits, 2);
    std::vector<uint8_t> s0(out, out + 3), s1(out + 3, out + 6), s2(out + 6, out + 9);
    EXPECT_EQ(ReadSigned(s0, 3), 8192);           // 0x20000000 >> 16
    EXPECT_EQ(ReadSigned(s1, 3), 2097152 + 2);   // 0x20000200 >> 8
    EXPECT_EQ(ReadSigned(s2, 3), 8192);           // the channel count wraps at the third sample
}

// The rules written out in double precision, one sample at a time: the conversion works on several
// samples at once in single precision and must give the same bytes for every sample, at every
// position of a run (the groups' bodies and the last few samples alike).
int64_t Reference(int32_t mode, float sample, uint32_t channelBits) {
    const double x = sample;
    auto halfAway = [x](double scale, double lo, double hi) {
        double v = x * scale + (x > 0 ? 0.5 : -0.5);
        return v != v ? 0 : v < lo ? int64_t(lo) : v > hi ? int64_t(hi) : int64_t(v);
    };
    double even = std::nearbyint(x * 2147483648.0);
    const int64_t v32 = even != even ? 0 : even < -2147483648.0 ? INT32_MIN : even > 2147483647.0 ? INT32_MAX : int64_t(even);
    switch (mode) {
    case XSampleConverter::kInt16: return halfAway(32768.0, -32768.0, 32767.0);
    case XSampleConverter::kInt24: return halfAway(8388608.0, -8388608.0, 8388607.0);
    case XSampleConverter::kInt32: return v32;
    default: {
        // Only the low bytes of the shifted value are stored (a 24-bit channel's in the 16-bit mode).
        const int64_t shifted = v32 >> (channelBits == 16 ? 16 : 8);
        const int64_t sign = int64_t(1) << (8 * SampleBytesOfMode(mode) - 1);
        return ((shifted & (2 * sign - 1)) ^ sign) - sign;
    }
    }
}

TEST(SampleConversion, RunsOfSamplesFollowTheRuleAtEveryPosition) {
    std::vector<float> in;
    // Half steps and their neighbours at 16, 24 and 32-bit scale, the full-scale ends, and beyond.
    for (double scale : {32768.0, 8388608.0, 2147483648.0})
        for (double k : {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 1000.5, -1000.5, scale - 0.5, -scale - 0.5, scale, -scale}) {
            const float x = float(k / scale);
            in.insert(in.end(), {x, std::nextafter(x, 2.0f), std::nextafter(x, -2.0f)});
        }
    in.insert(in.end(), {0.0f, -0.0f, 1.0f, -1.0f, 3.0f, -3.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::denorm_min()});
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(-1.2f, 1.2f);
    while (in.size() < 1000) in.push_back(level(random));

    const uint32_t bits[] = {16, 24, 24};  // three channels: the lanes' channels shift from group to group
    for (int32_t mode : {XSampleConverter::kInt16, XSampleConverter::kInt24, XSampleConverter::kInt32,
                         XSampleConverter::kInt16Channels, XSampleConverter::kInt24Channels}) {
        const size_t width = SampleBytesOfMode(mode);
        // Every start and every length modulo the groups of four and eight.
        for (size_t start = 0; start < 8; ++start) {
            const uint32_t count = uint32_t(in.size() - 8 - start);
            std::vector<uint8_t> out(count * width + 1, 0xEE);
            ConvertFloatSamples(mode, in.data() + start, count, out.data(), bits, 3);
            for (uint32_t i = 0; i < count; ++i) {
                std::vector<uint8_t> one(out.begin() + i * width, out.begin() + (i + 1) * width);
                ASSERT_EQ(ReadSigned(one, width), Reference(mode, in[start + i], bits[i % 3]))
                    << "mode " << mode << " sample " << i << " of a run from " << start << ", x " << in[start + i];
            }
            EXPECT_EQ(out.back(), 0xEE) << "mode " << mode << " wrote past its samples";
        }
    }
}

}  // namespace
