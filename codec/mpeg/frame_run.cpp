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
           (a.bitrateIndex == 0) == (b.bitrateIndex == 0);
}

// Whether a header of first's kind stands at offset with its whole frame in the bytes; frameLength
// then holds the frame's bytes. A free-format stream keeps its first frame's bitrate, as libmpg123
// does: a false sync word inside a frame cannot make that frame shorter.
bool FrameOfKindAt(const MpegHeaderInfo& first, const uint8_t* bytes, uint32_t length, uint64_t offset,
                   MpegHeaderInfo& next, uint32_t& frameLength) {
    if (offset >= length || !next.Check(bytes + offset, int32_t(length - offset), false)) return false;
    next.Parse(bytes + offset, int32_t(length - offset));
    if (!SameKind(first, next)) return false;
    // An encoder keeps a free-format stream's channel mode and flags; quiet samples that pass for
    // its headers vary there.
    if (first.freeFormat && (first.channelMode != next.channelMode || first.copyright != next.copyright ||
                             first.original != next.original || first.emphasis != next.emphasis))
        return false;
    frameLength = first.freeFormat ? next.FrameBytes(first.kbps) : next.frameLength;
    return frameLength != 0 && frameLength <= length - offset;
}

// The first frame at offset at: its header and length (0 for a free-format header without a
// measured bitrate, which has no length to step by).
bool FirstFrameAt(MpegHeaderInfo& first, const uint8_t* bytes, uint32_t length, uint32_t at) {
    if (!HeaderAt(first, bytes, length, at)) return false;
    if (first.bitrateIndex == 0 && !first.freeFormat) first.frameLength = 0;
    return true;
}

}  // namespace

FrameRun WalkFrameRun(const uint8_t* bytes, uint32_t length, uint32_t at, uint32_t maxGap, uint32_t limit) {
    FrameRun run;
    MpegHeaderInfo first;
    if (!FirstFrameAt(first, bytes, length, at)) return run;
    uint64_t offset = at;
    uint32_t frameLength = first.frameLength;
    for (run.frames = 1; run.frames < limit; ++run.frames) {
        if (frameLength == 0) return run;
        const uint64_t end = offset + frameLength;
        run.end = end;
        if (end >= length) {
            run.reachesEnd = true;
            return run;
        }
        int64_t found = -1;
        uint32_t nextLength = 0;
        MpegHeaderInfo next;
        for (uint64_t from = end; from <= end + maxGap && found < 0; ++from)
            if (FrameOfKindAt(first, bytes, length, from, next, nextLength)) found = int64_t(from);
        if (found < 0) {
            // A header of the kind that starts in the bytes but whose frame they cut: the run goes on.
            MpegHeaderInfo cut;
            run.reachesEnd = length - end < 4 || (cut.Check(bytes + end, int32_t(length - end), false) &&
                                                   (cut.Parse(bytes + end, int32_t(length - end)), SameKind(first, cut)));
            return run;
        }
        offset = uint64_t(found);
        frameLength = nextLength;
    }
    run.end = offset + frameLength;
    return run;
}

bool ConfirmsFrameRun(const uint8_t* bytes, uint32_t length, uint32_t at, const FrameRunRule& rule, bool bytesEndData) {
    // Free format takes its frame length from the next header it finds: quiet 16-bit samples
    // (FF FE 00 0x, a free-format Layer I header) hold so many that four of one length in a row
    // turn up in them, eight hardly ever.
    const bool free = at < length && length - at >= 3 && (bytes[at + 2] >> 4) == 0;
    const uint32_t frames = free && rule.frames > 2 ? 2 * rule.frames : rule.frames;
    const FrameRun run = WalkFrameRun(bytes, length, at, rule.maxGap, frames);
    if (run.frames >= frames) return true;
    return bytesEndData && run.frames >= 2 && run.end == length;
}

int64_t MeanRunBitrate(const uint8_t* bytes, uint32_t length, uint32_t at, uint32_t frames) {
    MpegHeaderInfo first, next;
    if (!FirstFrameAt(first, bytes, length, at)) return 0;
    int64_t sum = first.kbps, count = 1;
    uint32_t frameLength = first.frameLength;
    for (uint64_t offset = at + frameLength; count < frames && frameLength != 0; ++count) {
        if (!FrameOfKindAt(first, bytes, length, offset, next, frameLength)) break;
        sum += first.freeFormat ? first.kbps : next.kbps;
        offset += frameLength;
    }
    return sum * 1000 / count;
}
