// Whether the MPEG audio of a file (or of a stream with byte ranges) looks cut short: its last
// frame runs past the end of the data, or the data is shorter than its encoder header's byte count.
#pragma once

#include <cstdint>

#include "codec/mpeg/mpeg_header.h"
#include "common/xstring.h"

class XNetFile;

enum class FrameRunEnd {
    kUnknown,      // no run of frames to go by (too few bytes, free format, no frame at all)
    kWhole,        // the last run of frames ends on a frame boundary, or is followed by no frame
    kInsideFrame,  // the last frame begun runs past the end of the bytes
};

// Walks the frames of the stream's kind (version, layer and rate of first) in bytes, the last
// bytes of the audio data, to see how the last run of frames ends. With startsAtFrame, byte 0 is
// known to begin a frame; otherwise a run must chain a few frames before its end counts.
FrameRunEnd WalkFramesToEnd(const uint8_t* bytes, uint32_t length, bool startsAtFrame, const MpegHeaderFields& first);

// Where the audio lies, and how many bytes of frames its encoder header gives.
struct AudioExtent {
    int64_t dataStart;    // the first frame
    int64_t dataEnd;      // just past the audio (trailing tags cut off)
    int64_t headerBytes;  // from the Xing, Info or VBRI header; 0 when none gives a count
};

// The reason to log when the file looks cut short, or an empty string. Reads the end of the audio
// ahead, without moving the source's read position.
XString CutShortReason(XNetFile& source, const AudioExtent& extent, const MpegHeaderFields& first);
