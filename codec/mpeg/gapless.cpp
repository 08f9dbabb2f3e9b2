// Length and gapless offsets of a stream from its encoder header, as plain arithmetic.
#include "codec/mpeg/gapless.h"

#include <algorithm>

bool LibraryTrimsStart(EncoderHeaderKind kind) { return kind == EncoderHeaderKind::kXingOrInfo; }

int64_t DelayFromVbri(int64_t vbriDelay, int64_t samplesPerFrame) {
    int64_t d = vbriDelay - std::min(vbriDelay, kDecoderDelay);
    return d - std::min(d, samplesPerFrame);
}

GaplessResult ComputeGapless(const GaplessInput& in) {
    GaplessResult r{0, in.rangeStart, in.rangeEnd, 0};
    if (in.kind == EncoderHeaderKind::kNone) return r;
    r.totalSamples = in.frames * in.samplesPerFrame;
    r.totalSamples -= std::min(in.delay, r.totalSamples);
    r.totalSamples -= std::min(in.padding, r.totalSamples);
    if (r.endSample == kNoEndSample && r.totalSamples != 0) r.endSample = r.totalSamples;
    r.trimInPcm = LibraryTrimsStart(in.kind) ? 0 : in.samplesPerFrame + in.delay + kDecoderDelay;
    r.startTrim += r.trimInPcm;
    if (r.endSample != kNoEndSample) r.endSample += r.trimInPcm;
    return r;
}

int64_t SeekLandingSample(int64_t t, int64_t samplesPerFrame) {
    constexpr int64_t kWarmUpFrames = 2;
    const int64_t early = kWarmUpFrames * samplesPerFrame;
    return t < early + samplesPerFrame ? 0 : t - early;
}
