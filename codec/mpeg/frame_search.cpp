// Header search over read bytes, the first confirmed frame and the VBR probe.
#include "codec/mpeg/frame_search.h"

#include <cstring>

#include "codec/mpeg/mpg123_pump.h"

namespace {

// The header search looks at no more indexes per call, and never into the last bytes of a buffer.
constexpr int32_t kSearchWindow = 30000;
constexpr int32_t kSearchTail = 64;
// The end of the bytes searched that the stream-start search keeps when it reads more: room for a
// run of four of the largest frames (5760 bytes: free format at 8 kHz), so that a stream starting
// there is found from its first frame.
constexpr uint32_t kRefillKeeps = 4 * 5760 + kSearchTail;

// Whether the bytes at index can hold a whole frame: the search tail is clear of the end and,
// when a valid header stands there, its frame lies in the bytes. A free-format frame whose next
// header is not in the bytes has no length (and no bitrate) to go by: it does not fit.
bool FrameFitsAt(const uint8_t* buffer, uint32_t length, int32_t index) {
    if (int64_t(index) > int64_t(length) - kSearchTail) return false;
    MpegHeaderInfo probe;
    const int32_t available = int32_t(length - index);
    if (!probe.Check(buffer + index, available, false)) return true;
    probe.Parse(buffer + index, available);
    return probe.frameLength != 0 && int64_t(probe.frameLength) <= available;
}

// The header search over a whole buffer, window after window up to its end.
HeaderHit FindHeaderInBuffer(const uint8_t* buffer, uint32_t length, int32_t start) {
    for (int64_t from = start; from <= int64_t(length) - kSearchTail; from += kSearchWindow) {
        HeaderHit hit = FindNextHeader(buffer, length, int32_t(from));
        if (hit.Found()) return hit;
    }
    return HeaderHit{};
}

// A candidate is confirmed by a header of its kind exactly where its frame ends.
bool ConfirmsCandidate(const uint8_t* buffer, uint32_t length, int32_t candidate) {
    constexpr FrameRunRule kNextHeader{2, 0};
    return candidate >= 0 && ConfirmsFrameRun(buffer, length, uint32_t(candidate), kNextHeader, false);
}

// Whether the run a confirmed header begins gives way to a stream after it: the run stops inside
// the bytes (at a tag, junk or other frames) and a run of another kind, confirmed as one past junk,
// goes on further after it. A few false frames in front of an ID3v2 tag or of the real stream are
// such a run; the stream they stand before is the one libmpg123 decodes.
bool GivesWayToLaterStream(const uint8_t* buffer, uint32_t length, const HeaderHit& hit, const FrameRunRule& pastJunk) {
    const FrameRun run = WalkFrameRun(buffer, length, uint32_t(hit.index), pastJunk.maxGap, UINT32_MAX);
    if (run.frames == 0 || run.reachesEnd) return false;
    const MpegHeaderFields& h = hit.header;
    for (HeaderHit later = FindHeaderInBuffer(buffer, length, int32_t(run.end)); later.Found();
         later = FindHeaderInBuffer(buffer, length, later.index + 1)) {
        const MpegHeaderFields& l = later.header;
        if (l.versionBits == h.versionBits && l.layerBits == h.layerBits && l.rateIndex == h.rateIndex) continue;
        const FrameRun other = WalkFrameRun(buffer, length, uint32_t(later.index), pastJunk.maxGap, UINT32_MAX);
        if (other.frames >= pastJunk.frames && (other.reachesEnd || other.frames > run.frames)) return true;
    }
    return false;
}

}  // namespace

void CandidateHeaders::Keep(const MpegHeaderInfo& h) {
    if (h.xingPresent) {
        xingPresent = 1;
        vbr = 1;
        xing = h.xing;
    } else if (h.infoPresent) {
        infoPresent = 1;
        xing = h.xing;
    }
    if (h.vbriPresent) {
        vbriPresent = 1;
        vbr = 1;
        vbri = h.vbri;
    }
    firstFrame = h;
    if (h.lamePresent) {
        lamePresent = 1;
        lame = h.Lame();
    }
    if (!h.encoderName.IsEmpty()) encoderName = h.encoderName;
}

HeaderHit FindNextHeader(const uint8_t* buffer, uint32_t length, int32_t start) {
    HeaderHit hit;
    if (start < 0) return hit;
    const int64_t last = int64_t(length) - kSearchTail;
    for (int64_t i = start, n = 0; i <= last && n < kSearchWindow; ++i, ++n) {
        const int32_t available = int32_t(length - i);
        if (!hit.header.Check(buffer + i, available, false)) continue;
        hit.header.Parse(buffer + i, available);
        if (int64_t(hit.header.frameLength) <= available) {
            hit.index = int32_t(i);
            return hit;
        }
    }
    return hit;
}

void FindFirstFrame(Mpg123Pump& pump, int64_t& position, int64_t dataEnd, CandidateHeaders* kept) {
    XByteBuffer& input = pump.Input();
    int32_t candidate = -1;
    bool refilled = false;
    for (;;) {
        const uint8_t* buffer = input.Data();
        const uint32_t length = uint32_t(input.Length());
        if (ConfirmsCandidate(buffer, length, candidate)) break;
        // The whole buffer is searched before more is read.
        const HeaderHit hit = FindHeaderInBuffer(buffer, length, candidate + 1);
        if (!hit.Found()) {
            if (refilled || candidate >= 0) break;
            position += length;
            if (position > dataEnd) position = dataEnd;
            input.SetLength(0);
            pump.TopUpInputBuffer();
            refilled = true;
            continue;
        }
        candidate = hit.index;
        if (kept) kept->Keep(hit.header);
    }
    if (candidate >= 0) {
        position += candidate;
        if (position > dataEnd) position = dataEnd;
    }
}

HeaderHit FindConfirmedStart(const uint8_t* buffer, uint32_t length, bool dataStart, bool endsData,
                             const FrameRunRule& pastJunk, HeaderHit* unconfirmed) {
    for (HeaderHit hit = FindHeaderInBuffer(buffer, length, 0); hit.Found();
         hit = FindHeaderInBuffer(buffer, length, hit.index + 1)) {
        const bool atDataStart = hit.index == 0 && dataStart;
        const bool confirmed = atDataStart ? ConfirmsCandidate(buffer, length, hit.index)
                                           : ConfirmsFrameRun(buffer, length, uint32_t(hit.index), pastJunk, endsData);
        if (confirmed) {
            if (!GivesWayToLaterStream(buffer, length, hit, pastJunk)) return hit;
        } else if (atDataStart && unconfirmed) {
            *unconfirmed = hit;
        }
    }
    return HeaderHit{};
}

int32_t FindStreamStart(Mpg123Pump& pump, int64_t& position, int64_t dataEnd, const FrameRunRule& pastJunk,
                        CandidateHeaders& kept) {
    XByteBuffer& input = pump.Input();
    for (bool refilled = false;; refilled = true) {
        const uint8_t* buffer = input.Data();
        const uint32_t length = uint32_t(input.Length());
        const bool endsData = position + int64_t(length) >= dataEnd;
        // Only the data start's own header may be taken without a confirmation.
        HeaderHit unconfirmed;
        HeaderHit taken = FindConfirmedStart(buffer, length, !refilled, endsData, pastJunk, &unconfirmed);
        if (!taken.Found()) taken = unconfirmed;
        if (taken.Found()) {
            position += taken.index;
            if (position > dataEnd) position = dataEnd;
            kept.Keep(taken.header);
            return taken.index;
        }
        if (refilled) return -1;
        const uint32_t keep = length < kRefillKeeps ? length : kRefillKeeps;
        std::memmove(input.Data(), input.Data() + (length - keep), keep);
        input.SetLength(keep);
        position += length - keep;
        if (position > dataEnd) position = dataEnd;
        pump.TopUpInputBuffer();
    }
}

VbrProbeResult ProbeVbr(const uint8_t* b, uint32_t got, uint32_t maxGap) {
    int64_t sum = 0, count = 0;
    uint32_t first = 0;
    bool differs = false;
    for (HeaderHit c = FindNextHeader(b, got, 0); c.Found();) {
        // A free-format header whose bitrate was not found has no length: it cannot chain.
        const int32_t next = c.header.frameLength ? c.index + int32_t(c.header.frameLength) : -1;
        // A chain that runs into the end of the bytes read ends the walk: a new chain searched
        // inside the last frame would start on a false sync word.
        if (next >= 0 && !FrameFitsAt(b, got, next)) break;
        HeaderHit found = next >= 0 ? FindNextHeader(b, got, next) : HeaderHit{};
        if (found.Found() && found.index >= next && found.index <= next + int64_t(maxGap)) {
            if (count == 0) first = found.header.kbps;
            differs = differs || found.header.kbps != first;
            sum += found.header.kbps;
            ++count;
            c = found;
        } else {
            c = FindNextHeader(b, got, c.index + 1);
        }
    }
    VbrProbeResult result;
    if (count < 2 || !differs) return result;
    result.vbr = true;
    result.averageBitrate = int32_t(double(sum) / double(count) * 1000);
    return result;
}
