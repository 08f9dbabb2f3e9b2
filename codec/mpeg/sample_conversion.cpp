// Conversion of libmpg123's interleaved float samples into the output sample formats.
#include "codec/mpeg/sample_conversion.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace {

// Samples are stored in host order where they are copied whole.
static_assert(std::endian::native == std::endian::little);

// Rounds half away from zero at the given scale and saturates to [lo, hi]. The clamp runs in
// floating point before the conversion, so NaN (taken as silence) and huge values never reach
// an out-of-range float-to-integer conversion.
inline int64_t ScaleRound(float sample, double scale, double lo, double hi) {
    double x = sample;
    double v = x * scale + (x > 0 ? 0.5 : -0.5);
    v = v == v ? v : 0.0;
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
    return static_cast<int64_t>(v);
}

inline int64_t ToInt24(float x) { return ScaleRound(x, 8388608.0, -8388608.0, 8388607.0); }
inline int64_t ToInt8(float x) { return ScaleRound(x, 128.0, -128.0, 127.0); }
// At 32-bit scale ties go to even, as libmpg123's own 32-bit (and, from it, 24-bit) output
// rounds; the by-channel modes start from this value.
inline int64_t ToInt32(float sample) {
    double v = std::rint(double(sample) * 2147483648.0);
    v = v == v ? v : 0.0;
    v = v < -2147483648.0 ? -2147483648.0 : v;
    v = v > 2147483647.0 ? 2147483647.0 : v;
    return static_cast<int64_t>(v);
}

// The 16-bit mode in single precision: v = x * 32768 is exact, and so is its fraction v - trunc(v)
// while |v| is below 2^24 (the clamp sees to that), so rounding half away from zero by that
// fraction gives the rule above for every x. (Adding the half in single precision would not:
// just below half a step the sum rounds up.) Written so that the loop vectorises (16-bit output
// is the common case); out is 2-byte aligned, as every block starts on an allocation and
// advances by whole samples.
void ConvertInt16(const float* __restrict in, uint32_t count, int16_t* __restrict out) {
    for (uint32_t i = 0; i < count; ++i) {
        float v = in[i] * 32768.0f;
        v = v == v ? v : 0.0f;
        v = v < -32768.0f ? -32768.0f : v;
        v = v > 32767.0f ? 32767.0f : v;
        const int32_t t = static_cast<int32_t>(v);
        const float fraction = v - static_cast<float>(t);
        out[i] = static_cast<int16_t>(t + (fraction >= 0.5f) - (fraction <= -0.5f));
    }
}

inline void Store16(uint8_t* p, int64_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Store24(uint8_t* p, int64_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}

inline void Store32(uint8_t* p, int64_t v) {
    Store16(p, v);
    Store16(p + 2, v >> 16);
}

// The by-channel modes round at 32-bit scale and drop the low bits: 16 of them for a 16-bit
// channel, 8 otherwise.
void ConvertByChannel(int32_t mode, const float* in, uint32_t count, uint8_t* out, const uint32_t* channelBits,
                      int32_t channels) {
    const uint32_t defaultBits = mode == XSampleConverter::kInt16Channels ? 16 : 24;
    const int32_t n = channels < 1 ? 1 : channels;
    const uint32_t width = SampleBytesOfMode(mode);
    int32_t c = 0;
    for (uint32_t i = 0; i < count; ++i, out += width) {
        uint32_t bits = channelBits && c < channels ? channelBits[c] : defaultBits;
        int64_t v = ToInt32(in[i]) >> (bits == 16 ? 16 : 8);
        if (width == 2)
            Store16(out, v);
        else
            Store24(out, v);
        if (++c == n) c = 0;
    }
}

}  // namespace

uint32_t SampleBytesOfMode(int32_t mode) {
    constexpr uint32_t kBytes[] = {2, 3, 1, 4, 4, 8, 2, 3};
    return mode >= 0 && mode < 8 ? kBytes[mode] : 0;
}

void ConvertFloatSamples(int32_t mode, const float* in, uint32_t count, uint8_t* out, const uint32_t* channelBits,
                         int32_t channels) {
    switch (mode) {
    case XSampleConverter::kInt16:
        ConvertInt16(in, count, reinterpret_cast<int16_t*>(out));
        break;
    case XSampleConverter::kInt24:
        for (uint32_t i = 0; i < count; ++i) Store24(out + 3 * i, ToInt24(in[i]));
        break;
    case XSampleConverter::kUInt8:
        for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(ToInt8(in[i]) + 128);
        break;
    case XSampleConverter::kInt32:
        for (uint32_t i = 0; i < count; ++i) Store32(out + 4 * i, ToInt32(in[i]));
        break;
    case XSampleConverter::kFloat32:
        std::memcpy(out, in, size_t(count) * 4);
        break;
    case XSampleConverter::kFloat64:
        for (uint32_t i = 0; i < count; ++i) {
            double x = in[i];
            std::memcpy(out + 8 * i, &x, 8);
        }
        break;
    case XSampleConverter::kInt16Channels:
    case XSampleConverter::kInt24Channels:
        ConvertByChannel(mode, in, count, out, channelBits, channels);
        break;
    default:
        break;
    }
}
