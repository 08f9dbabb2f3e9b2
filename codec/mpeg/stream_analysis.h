// Stream analysis: where the audio of a file-mode stream lies, what its first frame and encoder
// headers say, and how long it lasts, worked out before libmpg123 is fed a byte.
#pragma once

#include <cstdint>

#include "codec/mpeg/frame_search.h"
#include "codec/mpeg/stream_signature.h"
#include "common/xbytebuffer.h"

class Mpg123Pump;

// The size taken for a network stream that announces no length.
constexpr int64_t kUnknownStreamSize = 4294967295000;

// The result of the analysis: the first frame with the encoder headers of the candidates (the
// inherited part), the data range, the totals and the trims, all positions in sample frames.
struct StreamAnalysis : CandidateHeaders {
    // What the first bytes say the file is; another format is analysed no further.
    StreamSignature signature;
    // The first frame was found (the data start is where it lies).
    bool frameFound = false;
    // Bytes of the source without its trailing tags.
    int64_t sourceSize = 0;
    // The first audio frame and the end of the audio data.
    int64_t dataStart = 0;
    int64_t dataEnd = 0;
    // Sample frames after gapless trimming; 0 while unknown (filled in from the first frames).
    int64_t totalSamples = 0;
    int64_t lengthMs = 0;
    // Bit/s; 0 while unknown.
    int32_t averageBitrate = 0;
    // Where position 0 lies: the decode-range start plus the gapless offset still in the PCM.
    int64_t startTrim = 0;
    // The highest sample frame a seek may reach; kNoEndSample for none.
    int64_t endSample = 0;
    // The part of startTrim that is gapless offset left in the PCM (libmpg123 removes the rest).
    int64_t trimInPcm = 0;
};

// The analysis of a file-mode stream of sourceSize bytes read through the pump: trailing tags cut
// (read ahead without moving the stream, where the source can seek), the first chunk read, a
// leading ID3v2 tag skipped into leadingTag, the signature of another format, the first confirmed
// frame, the VBR probe, totals, trims and the encoder name. The pump is left holding the bytes to
// feed first, from its feed origin: the first frame.
StreamAnalysis AnalyseStream(Mpg123Pump& pump, int64_t sourceSize, int64_t rangeStart, int64_t rangeEnd,
                             XByteBuffer& leadingTag);
