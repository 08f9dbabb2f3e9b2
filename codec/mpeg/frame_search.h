// The search for MPEG frame headers in read bytes: the next header whose frame lies in them, the
// first frame a second one confirms, and the walk over frame chains that tells VBR.
#pragma once

#include <cstdint>

#include "codec/mpeg/frame_run.h"
#include "codec/mpeg/mpeg_header.h"
#include "common/xstring.h"

class Mpg123Pump;

// A frame header the search found: where it stands (-1: none) and what it says.
struct HeaderHit {
    int32_t index = -1;
    MpegHeaderInfo header;
    bool Found() const { return index >= 0; }
};

// What the VBR probe found; the average of the bitrates of the chained frames, in bit/s.
struct VbrProbeResult {
    bool vbr = false;
    int32_t averageBitrate = 0;
};

// What the candidates of a first-frame search said: the last one's header, and the encoder
// headers any of them carried (a later candidate never clears them).
struct CandidateHeaders {
    MpegHeaderFields firstFrame;
    uint32_t xingPresent = 0;
    XingFields xing{};
    uint32_t infoPresent = 0;
    uint32_t vbriPresent = 0;
    VbriFields vbri{};
    uint32_t lamePresent = 0;
    LameRecord lame;
    uint32_t vbr = 0;
    XString encoderName;

    void Keep(const MpegHeaderInfo& h);
    bool HasExactTotal() const { return xingPresent || infoPresent || vbriPresent; }
};

// The first header from start on (at most one search window) whose frame lies in the bytes,
// never in the last 64 bytes.
HeaderHit FindNextHeader(const uint8_t* buffer, uint32_t length, int32_t start);

// Walks the frame chains of bytes from the middle of the data: VBR when two or more frames that
// follow one another (up to maxGap bytes of a container's framing apart) have different bitrates.
VbrProbeResult ProbeVbr(const uint8_t* bytes, uint32_t length, uint32_t maxGap = 0);

// Finds the first confirmed frame in the bytes the pump holds (reading one more chunk when they
// hold no header at all) and adds its offset to position, at most dataEnd. kept, when given,
// takes each candidate's headers. For a seek's landing, where the data is known to be audio.
void FindFirstFrame(Mpg123Pump& pump, int64_t& position, int64_t dataEnd, CandidateHeaders* kept);

// The first header in bytes that a confirmation takes: with dataStart, one at offset 0 by the
// header after its frame, any other by a run of frames by pastJunk (endsData: the bytes end the
// audio data); a run that gives way to a longer stream of another kind after it is passed over.
// unconfirmed, when given, takes the header at offset 0 that no following header confirmed.
HeaderHit FindConfirmedStart(const uint8_t* bytes, uint32_t length, bool dataStart, bool endsData,
                             const FrameRunRule& pastJunk, HeaderHit* unconfirmed);

// The stream's first frame in the bytes the pump holds from position, the data start (reading
// one more chunk after the end of them when they hold none): a header at the data start confirmed by the next one (or
// alone, when no other frame is confirmed), a header past junk by a run of frames by pastJunk.
// Answers its index in the bytes held (position moved by it, at most dataEnd, and kept given its
// headers), or -1 when no frame is found.
int32_t FindStreamStart(Mpg123Pump& pump, int64_t& position, int64_t dataEnd, const FrameRunRule& pastJunk,
                        CandidateHeaders& kept);
