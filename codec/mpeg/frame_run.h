// Confirming a first frame by the frames that follow it: a run of frames of one kind.
#pragma once

#include <cstdint>

// What a run must hold to confirm its first frame.
struct FrameRunRule {
    uint32_t frames;  // headers in the run, the first frame's own included
    // Bytes that may stand between the end of one frame and the next header: a container's own
    // framing (Matroska's block headers); 0 for frames that follow one another.
    uint32_t maxGap;
};

// Frames found past junk (or inside sample data that is no MPEG audio) start a run of four, as
// a false sync word seldom lands on one valid header of its kind and hardly ever on three in a row.
constexpr FrameRunRule kRunPastJunk{4, 0};
// The same inside a container that frames each MPEG frame with bytes of its own.
constexpr FrameRunRule kRunInFramedContainer{4, 64};

// A run of frames of one kind (version, layer and sample rate; free format keeps the first
// frame's bitrate) from a first header on.
struct FrameRun {
    uint32_t frames = 0;      // whole frames in the run, the first included
    uint64_t end = 0;         // the offset just past the run's last whole frame
    bool reachesEnd = false;  // the run stops only because the bytes end
};

// The run from the header at offset at, walked for at most limit frames; maxGap as in FrameRunRule.
FrameRun WalkFrameRun(const uint8_t* bytes, uint32_t length, uint32_t at, uint32_t maxGap, uint32_t limit);

// Whether the header at offset at of bytes begins a run of rule.frames frames of its kind
// (as WalkFrameRun walks it), each whole frame within the
// bytes. With bytesEndData the bytes end the audio data, and a run of two frames or more that
// ends exactly there confirms as well: a stream of fewer frames than the rule asks for.
bool ConfirmsFrameRun(const uint8_t* bytes, uint32_t length, uint32_t at, const FrameRunRule& rule, bool bytesEndData);

// The mean bitrate in bit/s of up to `frames` frames that follow one another from the frame at
// offset at, each of the first one's kind; 0 when no whole frame stands there.
int64_t MeanRunBitrate(const uint8_t* bytes, uint32_t length, uint32_t at, uint32_t frames);
