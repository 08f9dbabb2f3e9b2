// Length, gapless offsets and seek targets of a stream, as plain arithmetic.
#include "codec/mpeg/gapless.h"

#include <algorithm>
#include <numeric>

// Works out stream lengths and seek positions from its arguments alone and keeps no state.
// ComputeGapless turns an encoder header's counts into a total, an end and the trim still left in
// the PCM, and SeekTargetSample takes such values as the bounds for a position. SeekLandingSample
// backs off from a target to allow for warm-up and ring phase, and SeekIndexEnd turns a landing
// sample into a frame number.
bool LibraryTrimsStart(EncoderHeaderKind kind) { return kind == EncoderHeaderKind::kXingOrInfo; }

int64_t DelayFromVbri(int64_t vbriDelay, int64_t samplesPerFrame) {
    int64_t d = vbriDelay - std::min(vbriDelay, kDecoderDelay);
    // A field of 1800 with 1152 samples per frame gives 1800 - 529 - 1152 = 119; a field too small
    // for both ends at 0.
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

int64_t SeekTargetSample(uint64_t position, const SeekBounds& b) {
    // The comparison with room is unsigned and comes before the cast, so a position beyond
    // INT64_MAX is capped and adding startTrim cannot overflow.
    const uint64_t room = uint64_t(INT64_MAX - b.startTrim);
    int64_t t = int64_t(position > room ? room : position) + b.startTrim;
    if (b.endSample != kNoEndSample && t > b.endSample) t = b.endSample;
    if (b.totalSamples != 0 && b.exactTotal && t > b.totalSamples + b.trimInPcm) t = b.totalSamples + b.trimInPcm;
    return std::min<int64_t>(t, INT64_MAX / 2 / std::max<int64_t>(b.blockAlign, 1));
}

int64_t InterpolatedByte(int64_t dataStart, int64_t dataEnd, int64_t target, int64_t totalSamples) {
    return std::min(dataEnd, dataStart + MulDiv(dataEnd - dataStart, target, totalSamples));
}

int64_t SeekWarmUpFrames(uint32_t layerBits) {
    // 511 bytes (MPEG-1) or 255 (MPEG-2 and 2.5) of the smallest frames (32 kbit/s, 8 kbit/s)
    // are at most 12 frames; two more settle the synthesis.
    constexpr uint32_t kLayerIII = 1;
    return layerBits == kLayerIII ? 16 : 2;
}

int64_t SeekLandingSample(const SeekLandingInput& in) {
    constexpr int64_t kRingPhases = 8, kMaxRingFrames = kRingPhases - 1;
    const int64_t spf = in.samplesPerFrame;
    if (spf <= 0 || in.target < (in.warmUpFrames + kMaxRingFrames + 1) * spf) return 0;
    const int64_t from = in.target - in.warmUpFrames * spf;
    const int64_t stepsPerFrame = spf / 32 * std::max<int64_t>(in.channels, 1);
    // 576 samples in stereo make 36 steps, whose gcd with 8 is 4, so the phase repeats every 2
    // frames and step is 0 or 1.
    const int64_t period = kRingPhases / std::gcd(stepsPerFrame, kRingPhases);
    const int64_t frame = (from + in.libraryLead) / spf;
    // The second modulo keeps step from going negative when frame lies before phaseFrame.
    const int64_t step = ((frame - in.phaseFrame) % period + period) % period;
    return from - step * spf;
}

int64_t SeekIndexEnd(const SeekLandingInput& in, int64_t from) {
    // libmpg123 decodes 4 frames (its pre-frames) before the one it lands on; the warm-up frames
    // before those cover the reservoir's reach.
    constexpr int64_t kLibraryPreFrames = 4;
    if (in.samplesPerFrame <= 0) return 0;
    const int64_t frame = (from + in.libraryLead) / in.samplesPerFrame;
    return std::max<int64_t>(0, frame - kLibraryPreFrames - in.warmUpFrames);
}
