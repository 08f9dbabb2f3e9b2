// Confirming a first frame by a run of frames of its kind.
#include "codec/mpeg/frame_run.h"

#include "codec/mpeg/mpeg_header.h"

namespace {

// Whether a header whose whole frame lies in the bytes begins at offset; h then holds it.
bool HeaderAt(MpegHeaderInfo& h, const uint8_t* bytes, uint32_t length, uint64_t offset) {
    if (offset >= length) return false;
    return h.Check(bytes + offset, int32_t(length - offset), true);
}

bool SameKind(const MpegHeaderFields& a, const MpegHeaderFields& b) {
    return a.versionBits == b.versionBits && a.layerBits == b.layerBits && a.rateIndex == b.rateIndex &&
           a.freeFormat == b.freeFormat && (!a.freeFormat || a.kbps == b.kbps);
}

// The offset of the next frame of first's kind, from end up to maxGap bytes after it; -1: none.
int64_t NextOfKind(MpegHeaderInfo& next, const uint8_t* bytes, uint32_t length, uint64_t end, uint32_t maxGap,
                   const MpegHeaderFields& first) {
    for (uint64_t at = end; at <= end + maxGap; ++at)
        if (HeaderAt(next, bytes, length, at) && SameKind(first, next)) return int64_t(at);
    return -1;
}

}  // namespace

bool ConfirmsFrameRun(const uint8_t* bytes, uint32_t length, uint32_t at, const FrameRunRule& rule, bool bytesEndData) {
    MpegHeaderInfo first, next;
    if (!HeaderAt(first, bytes, length, at)) return false;
    uint64_t offset = at;
    uint32_t frameLength = first.frameLength;
    for (uint32_t frames = 1; frames < rule.frames; ++frames) {
        // A free-format frame whose bitrate was not found has no length to step by.
        if (frameLength == 0) return false;
        const uint64_t end = offset + frameLength;
        if (end == length) return bytesEndData && frames >= 2;
        const int64_t found = NextOfKind(next, bytes, length, end, rule.maxGap, first);
        if (found < 0) return false;
        offset = uint64_t(found);
        frameLength = next.frameLength;
    }
    return true;
}

int64_t MeanRunBitrate(const uint8_t* bytes, uint32_t length, uint32_t at, uint32_t frames) {
    MpegHeaderInfo first, next;
    if (!HeaderAt(first, bytes, length, at)) return 0;
    int64_t sum = first.kbps, count = 1;
    for (uint64_t offset = at + first.frameLength; count < frames && first.frameLength != 0; ++count) {
        if (!HeaderAt(next, bytes, length, offset) || !SameKind(first, next) || next.frameLength == 0) break;
        sum += next.kbps;
        offset += next.frameLength;
    }
    return sum * 1000 / count;
}
