// clsmpeg123: where the audio of a file lies and how long it lasts, and seeking within it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codec/mpeg/gapless.h"
#include "codec/mpeg/mpeg_stream.h"
#include "common/byte_reader.h"
#include "common/net/xnetfile.h"
#include "platform/file_io.h"
#include "tags/tag_boundaries.h"

namespace {

// The header search looks at no more indexes per call, and never into the last bytes of a buffer.
constexpr int32_t kSearchWindow = 30000;
constexpr int32_t kSearchTail = 64;
constexpr uint32_t kVbrProbeBytes = 100000;
constexpr int64_t kVbrProbeMinimum = 20000;
constexpr uint32_t kXingBytesFlag = 0x2;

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

}  // namespace

void clsmpeg123::StripTrailingTags() {
    if (IsNetworkSource()) return;
    const int64_t saved = source->Tell();
    uint8_t probe[kTrailerProbeSize];
    if (sourceSize >= kTrailerProbeSize && source->Seek(-int64_t(kTrailerProbeSize), platform::FILE_END) &&
        source->Read(probe, kTrailerProbeSize) == kTrailerProbeSize && HasId3v1(probe))
        sourceSize -= kId3v1BlockSize;
    ApeFooter footer;
    if (sourceSize >= kApeFooterSize && source->Seek(sourceSize - kApeFooterSize, platform::FILE_BEGIN) &&
        source->Read(probe, kApeFooterSize) == kApeFooterSize &&
        ReadApeFooter(ByteReader(probe, kApeFooterSize), sourceSize, footer) == ApeFooterKind::kFooter &&
        footer.StartBefore(sourceSize) >= 0)
        sourceSize = footer.StartBefore(sourceSize);
    source->Seek(saved, platform::FILE_BEGIN);
}

// A leading ID3v2 tag is skipped (libmpg123 never sees it) and its bytes kept for the tag reader.
void clsmpeg123::SkipLeadingTag() {
    const uint64_t held = input.Length();
    ByteReader front(input.Data(), held);
    Id3v2Header header;
    if (!ReadId3v2Header(front, header, Id3v2Versions::kAnyForBounds)) return;
    dataStart += int64_t(header.TotalSize());
    if (dataEnd < dataStart) dataStart = dataEnd;
    const uint64_t tagBytes = uint64_t(dataStart);
    // The tag is read straight into its own buffer: the input buffer keeps its size however
    // large the tag (a picture of megabytes).
    if (!leadingTag.Resize(tagBytes, false, false, 0)) return;
    const uint64_t inBuffer = held < tagBytes ? held : tagBytes;
    std::memcpy(leadingTag.Data(), input.Data(), inBuffer);
    uint64_t arrived = inBuffer;
    if (held < tagBytes) arrived += ReadSource(leadingTag.Data() + held, uint32_t(tagBytes - held));
    // A short read keeps only the bytes that came.
    leadingTag.Resize(arrived, true, false, 0);
    leadingTag.SetLength(arrived);
    if (held > tagBytes) {
        std::memmove(input.Data(), input.Data() + tagBytes, held - tagBytes);
        input.SetLength(held - tagBytes);
    } else {
        input.SetLength(0);
    }
    TopUpInputBuffer();
}

void clsmpeg123::AnalyseStreamStart() {
    if (uint64_t(bytesRead) == input.Length()) SkipLeadingTag();
    FindFirstFrame(dataStart);
    // The buffer now holds the bytes fed first: after the tag, or after a read of junk the frame
    // search passed over.
    feedOrigin = bytesRead - int64_t(input.Length());
    if (DetectUnmarkedVbr()) return;
    ComputeStreamTotals();
}

void clsmpeg123::ComputeStreamTotals() {
    const int64_t bytes = dataEnd - dataStart;
    const int64_t rate = firstFrame.sampleRate;
    const bool header = xingPresent || infoPresent || (vbriPresent && rate != 0);
    if (!header) {
        if (firstFrame.kbps != 0) {
            lengthMs = bytes * 8 / firstFrame.kbps;
            totalSamples = MulDiv(rate, lengthMs, 1000);
        }
    } else {
        const int64_t spf = int64_t(firstFrame.coefficient) * 8;
        GaplessInput in{};
        in.samplesPerFrame = spf;
        in.rangeStart = startTrim;
        in.rangeEnd = endSample;
        if (xingPresent || infoPresent) {
            in.kind = EncoderHeaderKind::kXingOrInfo;
            in.frames = xing.frames;
            if (lamePresent) {
                // The stream's own LAME bytes, read by the header parser's field layout.
                MpegHeaderFields fields;
                std::memcpy(fields.lame, lame, sizeof lame);
                in.delay = fields.LameEncoderDelay();
                in.padding = fields.LameEndPadding();
            }
        } else {
            in.kind = EncoderHeaderKind::kVbri;
            in.frames = vbri.frames;
            in.delay = DelayFromVbri(vbri.delay, spf);
        }
        const GaplessResult r = ComputeGapless(in);
        totalSamples = r.totalSamples;
        startTrim = r.startTrim;
        endSample = r.endSample;
        trimInPcm = r.trimInPcm;
    }
    lengthMs = MulDiv(totalSamples, 1000, rate);
    const int64_t known = header && sourceSize == kUnknownStreamSize ? HeaderDataBytes() : bytes;
    const int64_t average = lengthMs ? MulDiv(known, 8000, lengthMs) : 0;
    // 0 (unknown) is filled in from the first frames decoded.
    averageBitrate = average > 0 && average <= INT32_MAX ? int32_t(average) : 0;
}

// The bytes of audio an encoder header counts, for a stream whose own length is not known
// (a network stream without one): the byte count of a Xing/Info or VBRI header, else 0.
int64_t clsmpeg123::HeaderDataBytes() const {
    if (xingPresent || infoPresent) return (xing.flags & kXingBytesFlag) ? int64_t(xing.bytes) : 0;
    return vbriPresent ? int64_t(vbri.bytes) : 0;
}

HeaderHit clsmpeg123::FindNextHeader(const uint8_t* buffer, uint32_t length, int32_t start) {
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

// The header search over a whole buffer, window after window up to its end.
HeaderHit clsmpeg123::FindHeaderInBuffer(const uint8_t* buffer, uint32_t length, int32_t start) {
    for (int64_t from = start; from <= int64_t(length) - kSearchTail; from += kSearchWindow) {
        HeaderHit hit = FindNextHeader(buffer, length, int32_t(from));
        if (hit.Found()) return hit;
    }
    return HeaderHit{};
}

void clsmpeg123::KeepCandidate(const MpegHeaderInfo& h) {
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
        std::memcpy(lame, h.lame, sizeof lame);
    }
    if (!h.encoderName.IsEmpty()) encoderName = h.encoderName;
}

bool clsmpeg123::ConfirmsCandidate(const uint8_t* buffer, uint32_t length, int32_t expected,
                                   const MpegHeaderFields& h) {
    if (expected < 0) return false;
    const HeaderHit next = FindNextHeader(buffer, length, expected);
    return next.index == expected && next.header.versionBits == h.versionBits && next.header.layerBits == h.layerBits &&
           (!h.freeFormat || next.header.kbps == h.kbps);
}

void clsmpeg123::FindFirstFrame(int64_t& position) {
    int32_t candidate = -1, expected = -1;
    bool refilled = false;
    for (;;) {
        const uint8_t* buffer = input.Data();
        const uint32_t length = uint32_t(input.Length());
        if (ConfirmsCandidate(buffer, length, expected, firstFrame)) break;
        // The whole buffer is searched before more is read.
        const HeaderHit hit = FindHeaderInBuffer(buffer, length, candidate + 1);
        if (!hit.Found()) {
            if (refilled || candidate >= 0) break;
            position += length;
            if (position > dataEnd) position = dataEnd;
            input.SetLength(0);
            TopUpInputBuffer();
            refilled = true;
            continue;
        }
        candidate = hit.index;
        expected = hit.header.frameLength ? candidate + int32_t(hit.header.frameLength) : -1;
        KeepCandidate(hit.header);
    }
    if (candidate >= 0) {
        position += candidate;
        if (position > dataEnd) position = dataEnd;
    }
}

bool clsmpeg123::DetectUnmarkedVbr() {
    const int64_t bytes = dataEnd - dataStart;
    if (xingPresent || infoPresent || vbriPresent || IsNetworkSource() || bytes < kVbrProbeMinimum) return false;
    XByteBuffer probe;
    if (!probe.Resize(kVbrProbeBytes, false, false, 0)) return false;
    const int64_t saved = source->Tell();
    const int64_t want = bytes / 2 - 1 < int64_t(kVbrProbeBytes) ? bytes / 2 - 1 : int64_t(kVbrProbeBytes);
    source->Seek(dataStart + bytes / 2, platform::FILE_BEGIN);
    const uint32_t got = source->Read(probe.Data(), uint32_t(want));
    source->Seek(saved, platform::FILE_BEGIN);

    const VbrProbeResult found = ProbeVbr(probe.Data(), got);
    if (!found.vbr) return false;
    averageBitrate = found.averageBitrate;
    if (averageBitrate != 0) lengthMs = MulDiv(bytes, 8000, averageBitrate);
    vbr = 1;
    return true;
}

VbrProbeResult clsmpeg123::ProbeVbr(const uint8_t* b, uint32_t got) {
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
        if (found.Found() && found.index == next) {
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

// Where libmpg123 cannot place a seek itself: the byte at the same fraction of the data, then the
// first frame from there.
void clsmpeg123::InterpolatedSeek(int64_t target) {
    int64_t byte = InterpolatedByte(dataStart, dataEnd, target, totalSamples);
    bytesRead = byte;
    source->Seek(byte, platform::FILE_BEGIN);
    const WAVEFORMATEX& f = *outputFormat.Current();
    outputBytes = MulDiv(f.nAvgBytesPerSec, target, f.nSamplesPerSec);
    input.SetLength(0);
    TopUpInputBuffer();
    FindFirstFrame(byte);
    bytesRead = byte;
    source->Seek(byte, platform::FILE_BEGIN);
}

// libmpg123 starts afresh on a new feed, with the frame index it has built so far.
void clsmpeg123::ReopenKeepingIndex() {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    std::vector<off_t> index;
    if (mpg123_index(handle, &offsets, &step, &fill) == MPG123_OK && fill) index.assign(offsets, offsets + fill);
    mpg123_open_feed(handle);
    if (!index.empty()) mpg123_set_index(handle, index.data(), step, index.size());
    DropSamples();
}

// A network stream is not read again for a seek, which libmpg123 places from its index where it
// can: the frames of the bytes read so far are indexed now, decoded and dropped, then fed again
// from the input buffer, which still holds every byte fed (so the index's offsets hold too).
void clsmpeg123::IndexHeldFrames() {
    if (bytesRead - feedOrigin != int64_t(input.Length())) return;
    FrameResult r = FrameResult::kFrame;
    while (r == FrameResult::kFrame) r = DecodeNextFrame();
    if (r == FrameResult::kFailed) return;
    ReopenKeepingIndex();
    outputBytes = 0;
    FeedData(input.Data(), uint32_t(input.Length()));
    DecodeNextFrame();
}

// A local seek starts libmpg123 afresh (its synthesis and bit reservoir then hold nothing of the
// samples decoded before, as in a decode from the start) with the frame index it has built so far,
// and feeds it the stream's first bytes again, from which it takes its gapless trims.
void clsmpeg123::RestartDecoder() {
    ReopenKeepingIndex();
    bytesRead = feedOrigin;
    source->Seek(feedOrigin, platform::FILE_BEGIN);
    input.SetLength(0);
    TopUpInputBuffer();
    mpg123_feed(handle, input.Data(), input.Length());
}

// libmpg123 trims the encoder and decoder delay before its first sample where a LAME extension
// gives them.
int64_t clsmpeg123::LibraryLeadSamples() const {
    if (!lamePresent || !(xingPresent || infoPresent)) return 0;
    MpegHeaderFields fields;
    std::memcpy(fields.lame, lame, sizeof lame);
    return int64_t(fields.LameEncoderDelay()) + kDecoderDelay;
}

void clsmpeg123::Seek(uint64_t samplePosition) {
    const WAVEFORMATEX& f = *outputFormat.Current();
    const int64_t delivered = outputBytes - PendingOutputBytes();
    if (samplePosition == 0 && delivered <= int64_t(f.nBlockAlign) * startTrim) return;
    // Before a format is known there is nothing to place a seek by.
    if (!handle || f.nSamplesPerSec == 0 || !source) return;
    const int64_t t =
        SeekTargetSample(samplePosition, {startTrim, endSample, totalSamples, HasExactTotal(), trimInPcm, f.nBlockAlign});

    bool placed = true;  // libmpg123 placed the seek (not the byte interpolation)
    if (!IsNetworkSource()) {
        // libmpg123 counts frames from its index to a point a few frames early; those frames are
        // decoded and dropped. A target in the first frames is decoded to from the start.
        RestartDecoder();
        const MpegHeaderFields& h = firstFrame;
        SeekLandingInput in{};
        in.target = t;
        in.samplesPerFrame = int64_t(h.coefficient) * 8;
        in.channels = f.nChannels;
        in.warmUpFrames = SeekWarmUpFrames(h.layerBits);
        in.libraryLead = LibraryLeadSamples();
        // libmpg123 runs the header frame of an MPEG-2 or 2.5 stream through its synthesis.
        in.phaseFrame = h.versionBits != 3 && (xingPresent || infoPresent) ? 1 : 0;
        const int64_t from = SeekLandingSample(in);
        framesToDrop = t - from;
        outputBytes = int64_t(f.nBlockAlign) * t;
        placed = from == 0 || FeedSeek(from) >= 0;
    } else {
        // A network stream is not read up to the target: libmpg123 guesses from the Xing table
        // or the bitrate, and the positions follow where it lands.
        const off_t reached = FeedSeek(t);
        placed = reached >= 0;
        if (placed) outputBytes = int64_t(f.nBlockAlign) * int64_t(reached);
    }
    if (!placed) {
        framesToDrop = 0;
        InterpolatedSeek(t);
    }
    input.SetLength(0);
    DropSamples();
    // A seek back from the end of the input makes it readable again.
    inputEnd = 0;
    finished = 0;
    decodeFailed = 0;
    // libmpg123 reads the frames up to a local target without decoding them: the reads happen
    // here, so that the next block has the target's samples rather than coming empty.
    if (!IsNetworkSource()) ReadUpToTarget();
}

void clsmpeg123::ReadUpToTarget() {
    while (DecodeNextFrame() == FrameResult::kNeedMore && !inputEnd) {
        // A failed read ends the stream as a decoding error does, once the samples are out.
        if (!FeedDataInMPG123(false)) decodeFailed = 1;
    }
}

// libmpg123 places the target itself: the source is moved to the byte it asks to be fed from.
off_t clsmpeg123::FeedSeek(int64_t target) {
    off_t inputOffset = 0;
    const off_t reached = mpg123_feedseek(handle, off_t(target), SEEK_SET, &inputOffset);
    if (reached < 0) return reached;
    int64_t byte = feedOrigin + int64_t(inputOffset);
    if (byte > dataEnd) byte = dataEnd;
    bytesRead = byte;
    source->Seek(byte, platform::FILE_BEGIN);
    return reached;
}
