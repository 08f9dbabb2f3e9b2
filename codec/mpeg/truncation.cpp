// Telling a cut-short file from a whole one by the end of its audio data.
#include "codec/mpeg/truncation.h"

#include "common/net/xnetfile.h"

namespace {

// The bytes walked at the end of the data: several of the largest fixed-size frames (1729 bytes).
constexpr uint32_t kTailBytes = 8192;
// Frames a run found by searching must chain before its end is trusted: a false sync word in
// audio data seldom lands on one valid header, hardly ever on two in a row.
constexpr int kConfirmingHops = 2;

enum class Step { kAtEnd, kPastEnd, kNoNextFrame, kNoLength };

struct Run {
    int hops = 0;
    Step end = Step::kNoNextFrame;
    uint32_t stop = 0;  // for kNoNextFrame, where the frame after the run would begin
};

// Whether a header of the stream's kind begins at offset; h then holds it.
bool HeaderOfKind(MpegHeaderInfo& h, const uint8_t* bytes, uint32_t length, uint32_t offset,
                  const MpegHeaderFields& first) {
    const int32_t available = int32_t(length - offset);
    if (!h.Check(bytes + offset, available, false)) return false;
    h.Parse(bytes + offset, available);
    return h.versionBits == first.versionBits && h.layerBits == first.layerBits && h.rateIndex == first.rateIndex;
}

// Whether the last few bytes, too few for a header, begin one like header: sync word, version,
// layer and rate.
bool BeginsHeaderLike(const uint8_t* rest, uint32_t n, const uint8_t* header) {
    if (n == 0 || n >= 4 || rest[0] != 0xFF) return false;
    if (n >= 2 && (rest[1] & 0xFE) != (header[1] & 0xFE)) return false;
    return n < 3 || (rest[2] & 0x0C) == (header[2] & 0x0C);
}

// Follows frame after frame from the header at start until a frame reaches or passes the end of
// the bytes, or is followed by no header of the kind.
Run Follow(const uint8_t* bytes, uint32_t length, uint32_t start, const MpegHeaderFields& first) {
    MpegHeaderInfo h;
    Run run;
    uint32_t at = start, last = start;
    while (HeaderOfKind(h, bytes, length, at, first)) {
        // A free-format frame at the end has no following header to measure it by.
        if (h.frameLength == 0) return run.end = Step::kNoLength, run;
        const uint32_t left = length - at;
        if (h.frameLength >= left) return run.end = h.frameLength == left ? Step::kAtEnd : Step::kPastEnd, run;
        last = at;
        at += h.frameLength;
        ++run.hops;
    }
    // Bytes that end within the next frame's header still end inside a frame.
    run.end = BeginsHeaderLike(bytes + at, length - at, bytes + last) ? Step::kPastEnd : Step::kNoNextFrame;
    run.stop = at;
    return run;
}

}  // namespace

FrameRunEnd WalkFramesToEnd(const uint8_t* bytes, uint32_t length, bool startsAtFrame, const MpegHeaderFields& first) {
    FrameRunEnd verdict = FrameRunEnd::kUnknown;
    MpegHeaderInfo h;
    for (uint32_t s = 0; s < length;) {
        if (!HeaderOfKind(h, bytes, length, s, first)) {
            ++s;
            continue;
        }
        const Run run = Follow(bytes, length, s, first);
        if (run.hops < kConfirmingHops && !(s == 0 && startsAtFrame)) {
            ++s;
            continue;
        }
        if (run.end == Step::kAtEnd) return FrameRunEnd::kWhole;
        if (run.end == Step::kPastEnd) return FrameRunEnd::kInsideFrame;
        if (run.end == Step::kNoLength) return FrameRunEnd::kUnknown;
        // What follows the run is no frame (junk, a tag of no known kind): the audio ended whole
        // there unless a later run reaches the end.
        verdict = FrameRunEnd::kWhole;
        s = run.stop;
    }
    return verdict;
}

XString CutShortReason(XNetFile& source, const AudioExtent& extent, const MpegHeaderFields& first) {
    const int64_t audioBytes = extent.dataEnd - extent.dataStart;
    // lame's header counts the bytes of the frames alone; measured against the whole file, a
    // whole file whose encoder counted its tags in is not taken for a cut one.
    if (extent.headerBytes != 0 && source.GetSize() < extent.headerBytes) {
        XString reason = u"The file holds ";
        reason += XString::FromInt64(audioBytes);
        reason += u" of the ";
        reason += XString::FromInt64(extent.headerBytes);
        reason += u" bytes of MPEG audio its header gives: it may be cut short.";
        return reason;
    }
    if (audioBytes <= 0) return XString(u"");
    const uint32_t want = audioBytes < int64_t(kTailBytes) ? uint32_t(audioBytes) : kTailBytes;
    uint8_t tail[kTailBytes];
    const bool read = source.ReadAt(extent.dataEnd - want, tail, want) == ReadResult::kRead;
    if (read && WalkFramesToEnd(tail, want, want == audioBytes, first) == FrameRunEnd::kInsideFrame)
        return XString(u"The file ends inside an MPEG frame: it may be cut short.");
    return XString(u"");
}
