// The average bitrate of a stream, from its data or from its encoder header's counts.
#include "codec/mpeg/stream_bitrate.h"

#include "codec/mpeg/gapless.h"

// The data's own figure comes first, at most one of the header's two corrections replaces it, and
// the cap applies last, from above only: a result below the format's lowest bitrate can still come
// out.
int32_t AverageBitrate(const AverageBitrateInput& in) {
    if (in.lengthMs <= 0) return 0;
    // 8000 turns bytes per millisecond into bit/s: 4,000,000 bytes over 250,000 ms give 128,000.
    int64_t average = MulDiv(in.dataBytes, 8000, in.lengthMs);
    const int64_t lowest = int64_t(in.range.lowest) * 1000, highest = int64_t(in.range.highest) * 1000;
    if (in.encoderHeader && in.headerBytes != 0) {
        const int64_t apart = in.dataBytes - in.headerBytes;
        // The length counts the header's frames, so a file cut in half would otherwise show about
        // half its bitrate.
        if (apart > in.frameBytes || -apart > in.frameBytes) average = MulDiv(in.headerBytes, 8000, in.lengthMs);
    } else if (in.encoderHeader && in.firstFramesBitrate != 0 && (average < lowest || average > highest)) {
        average = in.firstFramesBitrate;
    }
    if (average > highest) average = highest;
    return average > 0 ? int32_t(average) : 0;
}
