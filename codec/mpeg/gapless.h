// Length, gapless offsets and position arithmetic of a stream, as plain functions.
#pragma once

#include <cstdint>

// a * b / c without overflow of the product (sizes of up to 2^42 bytes times sample counts);
// a c of 0 counts as 1.
inline int64_t MulDiv(int64_t a, int64_t b, int64_t c) {
    return int64_t(static_cast<__int128>(a) * b / (c == 0 ? 1 : c));
}

// The samples an MPEG Layer III decoder's filter bank lags its input.
constexpr int64_t kDecoderDelay = 529;
constexpr int64_t kNoEndSample = -1;

enum class EncoderHeaderKind { kNone, kXingOrInfo, kVbri };

struct GaplessInput {
    EncoderHeaderKind kind;
    int64_t frames;            // frame count the header gives
    int64_t samplesPerFrame;
    int64_t delay;             // encoder delay in samples
    int64_t padding;           // end padding in samples
    int64_t rangeStart;        // first sample frame of the decode range
    int64_t rangeEnd;          // end of the decode range, kNoEndSample for none
};

struct GaplessResult {
    int64_t totalSamples;  // sample frames of the stream after gapless trimming
    int64_t startTrim;     // where sample 0 of the positions lies in the PCM that libmpg123 delivers
    int64_t endSample;     // highest sample frame a seek may reach, kNoEndSample for none
    int64_t trimInPcm;     // the part of the gapless start trim that libmpg123 left in the PCM
};

// What libmpg123 (1.31, with MPG123_GAPLESS) cuts from the start of the PCM itself: for a Xing
// or Info header the header frame, the encoder delay of a LAME extension and the decoder delay;
// a VBRI header it decodes as an ordinary (silent) frame and trims nothing.
bool LibraryTrimsStart(EncoderHeaderKind kind);

// The encoder delay of a VBRI header's delay field: the decoder delay and the header frame are
// part of that field.
int64_t DelayFromVbri(int64_t vbriDelay, int64_t samplesPerFrame);

// Total samples and the offsets of positions and seek targets. The start trim (header frame,
// encoder delay, decoder delay) is counted only where it is still in the PCM.
GaplessResult ComputeGapless(const GaplessInput& in);

// What bounds a seek target, in sample frames of the PCM libmpg123 delivers.
struct SeekBounds {
    int64_t startTrim;     // where position 0 lies
    int64_t endSample;     // the end of the decode range, kNoEndSample for none
    int64_t totalSamples;  // 0 while unknown
    bool exactTotal;       // from an encoder header: a total estimated from the bitrate bounds nothing
    int64_t trimInPcm;
    int64_t blockAlign;    // output bytes per sample frame
};

// The sample a seek to position goes to: moved by the start trim, held within the decode range
// and an exact total, and small enough that its output byte count fits with half the range left
// for the samples decoded after it.
int64_t SeekTargetSample(uint64_t position, const SeekBounds& bounds);

// The byte at the same fraction of the data [dataStart, dataEnd] as target is of totalSamples.
int64_t InterpolatedByte(int64_t dataStart, int64_t dataEnd, int64_t target, int64_t totalSamples);

// Frames a local seek decodes and drops before its target: the first frames libmpg123 decodes
// after a seek lack the bit reservoir of the frames it skipped (Layer III only), which reaches
// back up to 511 bytes (MPEG-1) or 255 (MPEG-2 and 2.5), many frames where they are small.
int64_t SeekWarmUpFrames(uint32_t layerBits);

// libmpg123's synthesis filter steps through a ring of 8 phases, one per 32 samples of a channel,
// and its sums round differently at each phase. After a seek the ring stands as in a decode from
// the start only when the frame landed on (libmpg123's frame number) matches phaseFrame modulo the
// ring's period in frames.
struct SeekLandingInput {
    int64_t target;           // the target sample t in the PCM libmpg123 delivers
    int64_t samplesPerFrame;
    int64_t channels;
    int64_t warmUpFrames;
    int64_t libraryLead;      // samples libmpg123 trims before its first sample
    int64_t phaseFrame;
};

// The sample libmpg123 is asked to seek to: warmUpFrames early, and earlier still by up to 7
// frames to put the synthesis ring in step. 0: decode from the start, for a target in the first
// frames.
int64_t SeekLandingSample(const SeekLandingInput& in);

// The last frame of the index libmpg123 is given for a seek to from. It reads the frames after it
// without decoding them, so the first frame it decodes has its bit reservoir, as in a seek past
// the end of its index. Jumped straight onto that frame (the index of a stream decoded that far),
// an MPEG-2 or 2.5 stream's first frames decode without it and can leave the synthesis ring one
// frame out of step, which the phase above cannot foresee.
int64_t SeekIndexEnd(const SeekLandingInput& in, int64_t from);
