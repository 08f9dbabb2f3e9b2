// Conversion of libmpg123's interleaved float samples into the output sample formats.
#include "codec/mpeg/sample_conversion.h"

#include <emmintrin.h>

#include <bit>
#include <cstring>

namespace {

// Samples are stored in host order where they are copied whole.
static_assert(std::endian::native == std::endian::little);

// The integer modes run once for every decoded sample, so they work on four samples at a time
// with SSE2, which every x86-64 target has (the compiler's own vectoriser turns the saturating
// selects into several times the instructions, or gives up). Scaling a float by a power of two is
// exact, so single precision loses nothing against the double-precision rules they implement. NaN
// is taken as silence, and every value is clamped before it is converted.

// x * 2^(bits - 1) rounded half away from zero and saturated to bits (bits <= 24). With u = x * 2^bits
// clamped, trunc(u) is odd just when the fraction is half a step or more, so the result is
// (trunc(u) + 1) >> 1 for u >= 0 and trunc(u) >> 1 below (arithmetic shifts, which round down).
template <int kBits>
inline __m128i RoundHalfAway(const float* in) {
    static_assert(kBits <= 24);  // below 2^24 every clamped u converts exactly
    constexpr float kScale = float(1 << kBits);
    __m128 u = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(kScale));
    u = _mm_and_ps(u, _mm_cmpord_ps(u, u));
    u = _mm_min_ps(_mm_max_ps(u, _mm_set1_ps(-kScale)), _mm_set1_ps(kScale - 2.0f));
    const __m128i t = _mm_cvttps_epi32(u);
    const __m128i up = _mm_add_epi32(_mm_set1_epi32(1), _mm_srai_epi32(t, 31));  // 1, or 0 when negative
    return _mm_srai_epi32(_mm_add_epi32(t, up), 1);
}

// x * 2^31 rounded with ties to even, as libmpg123's own 32-bit (and, from it, 24-bit) output
// rounds (the conversion's default rounding mode); the by-channel modes start from this value. The
// conversion gives 0x80000000 from 2^31 up, which the flipped bits turn into the largest value.
inline __m128i RoundInt32(const float* in) {
    __m128 v = _mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(2147483648.0f));
    v = _mm_and_ps(v, _mm_cmpord_ps(v, v));
    v = _mm_max_ps(v, _mm_set1_ps(-2147483648.0f));
    const __m128i over = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(2147483648.0f)));
    return _mm_xor_si128(_mm_cvtps_epi32(v), over);
}

// The low three bytes of four values, as 12 bytes: pairs are joined into 48 bits in each half,
// then the halves into 8 + 4 bytes.
inline void Store24(uint8_t* out, __m128i values) {
    const __m128i pairs = _mm_or_si128(_mm_and_si128(values, _mm_set1_epi64x(0xFFFFFF)),
                                       _mm_and_si128(_mm_srli_epi64(values, 8), _mm_set1_epi64x(0xFFFFFF000000)));
    const __m128i high = _mm_srli_si128(pairs, 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_or_si128(pairs, _mm_slli_epi64(high, 48)));
    const int32_t last = _mm_cvtsi128_si32(_mm_srli_epi64(high, 16));
    std::memcpy(out + 8, &last, 4);
}

// Runs a kernel over count samples, kGroup at a time; the last few go through a zero-padded copy,
// so that they follow exactly the same rule.
template <uint32_t kWidth, uint32_t kGroup = 4, typename Kernel>
void EachGroup(const float* in, uint32_t count, uint8_t* out, Kernel kernel) {
    uint32_t i = 0;
    for (; i + kGroup <= count; i += kGroup) kernel(in + i, out + kWidth * i);
    if (i == count) return;
    float rest[kGroup] = {};
    uint8_t bytes[kGroup * kWidth];
    std::memcpy(rest, in + i, 4 * size_t(count - i));
    kernel(rest, bytes);
    std::memcpy(out + kWidth * i, bytes, kWidth * size_t(count - i));
}

// Eight samples make one 16-byte store.
void ConvertInt16(const float* in, uint32_t count, uint8_t* out) {
    EachGroup<2, 8>(in, count, out, [](const float* f, uint8_t* o) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packs_epi32(RoundHalfAway<16>(f), RoundHalfAway<16>(f + 4)));
    });
}

void ConvertInt24(const float* in, uint32_t count, uint8_t* out) {
    EachGroup<3>(in, count, out, [](const float* f, uint8_t* o) { Store24(o, RoundHalfAway<24>(f)); });
}

void ConvertInt32(const float* in, uint32_t count, uint8_t* out) {
    EachGroup<4>(in, count, out,
                [](const float* f, uint8_t* o) { _mm_storeu_si128(reinterpret_cast<__m128i*>(o), RoundInt32(f)); });
}

// The by-channel modes round at 32-bit scale and drop the low bits: 16 of them for a 16-bit
// channel, 8 otherwise. The channel of sample i is i mod channels, which need not divide four: a
// group of four that starts at channel k takes the lane mask masks[k], and the next one starts at
// (k + 4) mod channels.
void ConvertByChannel(int32_t mode, const float* in, uint32_t count, uint8_t* out, const uint32_t* channelBits,
                      int32_t channels) {
    constexpr int32_t kMaxChannels = 8;
    const uint32_t defaultBits = mode == XSampleConverter::kInt16Channels ? 16 : 24;
    const int32_t n = channels < 1 ? 1 : channels > kMaxChannels ? kMaxChannels : channels;
    bool by16[kMaxChannels];
    for (int32_t c = 0; c < n; ++c) by16[c] = (channelBits && c < channels ? channelBits[c] : defaultBits) == 16;
    __m128i masks[kMaxChannels];
    int32_t next[kMaxChannels];
    for (int32_t k = 0; k < n; ++k) {
        masks[k] = _mm_setr_epi32(-by16[k], -by16[(k + 1) % n], -by16[(k + 2) % n], -by16[(k + 3) % n]);
        next[k] = (k + 4) % n;
    }
    int32_t first = 0;
    auto shifted = [&](const float* f) {
        const __m128i v = RoundInt32(f);
        const __m128i m = masks[first];
        first = next[first];
        return _mm_or_si128(_mm_and_si128(m, _mm_srai_epi32(v, 16)), _mm_andnot_si128(m, _mm_srai_epi32(v, 8)));
    };
    if (SampleBytesOfMode(mode) == 2)
        EachGroup<2>(in, count, out, [&](const float* f, uint8_t* o) {
            // The low 16 bits, also of a 24-bit channel's value: sign-extended first, the pack
            // saturates nothing.
            const __m128i low = _mm_srai_epi32(_mm_slli_epi32(shifted(f), 16), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packs_epi32(low, _mm_setzero_si128()));
        });
    else
        EachGroup<3>(in, count, out, [&](const float* f, uint8_t* o) { Store24(o, shifted(f)); });
}

// The 8-bit mode is never chosen for decoding; it keeps the plain double-precision rule.
void ConvertUInt8(const float* in, uint32_t count, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i) {
        double x = in[i];
        double v = x * 128.0 + (x > 0 ? 0.5 : -0.5);
        v = v == v ? v : 0.0;
        v = v < -128.0 ? -128.0 : v;
        v = v > 127.0 ? 127.0 : v;
        out[i] = static_cast<uint8_t>(static_cast<int32_t>(v) + 128);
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
        ConvertInt16(in, count, out);
        break;
    case XSampleConverter::kInt24:
        ConvertInt24(in, count, out);
        break;
    case XSampleConverter::kUInt8:
        ConvertUInt8(in, count, out);
        break;
    case XSampleConverter::kInt32:
        ConvertInt32(in, count, out);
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
