// Where a decode's time goes besides libmpg123's synthesis: each output conversion in ns per
// sample, on a block of decoded-like samples that stays in cache (the figure memory speed bounds).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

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

}  // namespace

BENCHMARK(Convert)
    ->ArgName("mode")
    ->Arg(XSampleConverter::kInt16)
    ->Arg(XSampleConverter::kInt24)
    ->Arg(XSampleConverter::kInt32)
    ->Arg(XSampleConverter::kFloat32)
    ->Arg(XSampleConverter::kInt16Channels)
    ->Arg(XSampleConverter::kInt24Channels);

BENCHMARK_MAIN();
