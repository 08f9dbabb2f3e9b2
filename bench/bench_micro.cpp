// Where a decode's time goes besides libmpg123's synthesis: each output conversion in ns per
// sample, on a block of decoded-like samples that stays in cache (the figure memory speed bounds),
// and the frame-header search of Open and seeks, in ns per byte searched.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "codec/mpeg/frame_search.h"
#include "codec/mpeg/sample_conversion.h"

namespace {

// Half a second of 44.1 kHz stereo, the module's block, as a sweep with some clipped peaks.
constexpr uint32_t kSamples = 44100;

std::vector<float> Samples() {
    std::vector<float> in(kSamples);
    for (uint32_t i = 0; i < kSamples; ++i) in[i] = 1.1f * std::sin(0.0001f * float(i) * float(i % 977));
    return in;
}

void Convert(benchmark::State& state) {
    const int32_t mode = int32_t(state.range(0));
    const std::vector<float> in = Samples();
    std::vector<uint8_t> out(size_t(kSamples) * 8);
    const uint32_t bits[] = {16, 16};
    for (auto _ : state) {
        ConvertFloatSamples(mode, in.data(), kSamples, out.data(), bits, 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns/sample"] = benchmark::Counter(double(kSamples) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The search over one read-ahead: from each frame to the next through a real file (the walk of
// Open's frame search), or through bytes that hold no frame, a window at a time.
void HeaderSearch(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    if (state.range(0)) {
        std::ifstream f(SONVALTRIX_FIXTURES "/lame_vbr_v2.mp3", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
    } else {
        std::mt19937 random(1);
        for (int i = 0; i < 65536; ++i) bytes.push_back(uint8_t(random() % 0xFF));  // never 0xFF: no sync word
    }
    const uint32_t length = uint32_t(bytes.size());
    int64_t searched = 0;
    for (auto _ : state) {
        for (int32_t at = 0; at >= 0 && at < int32_t(length);) {
            const HeaderHit hit = FindNextHeader(bytes.data(), length, at);
            const int32_t found = hit.index;
            const int32_t next = found < 0 ? at + 30000 : found + std::max<int32_t>(1, int32_t(hit.header.frameLength));
            searched += (found < 0 ? 30000 : next - at);
            at = next;
        }
    }
    state.counters["ns/byte"] =
        benchmark::Counter(double(searched), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(HeaderSearch)->ArgName("frames")->Arg(1)->Arg(0);
BENCHMARK(Convert)
    ->ArgName("mode")
    ->Arg(XSampleConverter::kInt16)
    ->Arg(XSampleConverter::kInt24)
    ->Arg(XSampleConverter::kInt32)
    ->Arg(XSampleConverter::kFloat32)
    ->Arg(XSampleConverter::kInt16Channels)
    ->Arg(XSampleConverter::kInt24Channels);

BENCHMARK_MAIN();
