// Stream analysis: trailing and leading tags, the first frame, unmarked VBR, totals and trims, and
// the encoder name.
#include "codec/mpeg/stream_analysis.h"

#include <cstring>
#include <string_view>

#include "codec/mpeg/frame_run.h"
#include "codec/mpeg/gapless.h"
#include "codec/mpeg/mpg123_pump.h"
#include "codec/mpeg/stream_bitrate.h"
#include "common/byte_reader.h"
#include "common/net/xnetfile.h"
#include "tags/tag_boundaries.h"

namespace {

constexpr uint32_t kVbrProbeBytes = 100000;
constexpr int64_t kVbrProbeMinimum = 20000;
constexpr uint32_t kXingBytesFlag = 0x2;
// The bytes at the end of the audio searched for a "LAME" mark.
constexpr uint32_t kTailBytes = 2048;
// Frames after the encoder header whose mean bitrate stands in for a header that counts no bytes.
constexpr uint32_t kFirstFrames = 32;

// The ID3v1 block and the tags in front of it (Lyrics3v2 blocks, appended ID3v2 tags, an APE
// tag) are cut off the data of a file, or of a stream whose server serves byte ranges; what cannot
// be looked at stays audio (a stream read in order only cannot look at its end).
void StripTrailingTags(XNetFile& source, StreamAnalysis& a) {
    if (!source.IsSeekable()) return;
    a.sourceSize = FindTrailingTags(a.sourceSize, [&source](int64_t offset, uint8_t* out, uint32_t n) {
                       return source.ReadAt(offset, out, n);
                   }).audioEnd;
}

// A leading ID3v2 tag is skipped (libmpg123 never sees it); keep, when given, takes its bytes for
// the tag reader. Answers whether a tag was skipped.
bool SkipLeadingTag(Mpg123Pump& pump, StreamAnalysis& a, XByteBuffer* keep) {
    XByteBuffer& input = pump.Input();
    const uint64_t held = input.Length();
    ByteReader front(input.Data(), held);
    Id3v2Header header;
    if (a.dataStart >= a.dataEnd || !ReadId3v2Header(front, header, Id3v2Versions::kAnyForBounds)) return false;
    const int64_t tagStart = a.dataStart;
    a.dataStart += int64_t(header.TotalSize());
    if (a.dataEnd < a.dataStart) a.dataStart = a.dataEnd;
    const uint64_t tagBytes = uint64_t(a.dataStart - tagStart);
    const uint64_t inBuffer = held < tagBytes ? held : tagBytes;
    if (keep) {
        // The tag is read straight into its own buffer: the input buffer keeps its size however
        // large the tag (a picture of megabytes).
        if (!keep->Resize(tagBytes, false, false, 0)) return false;
        std::memcpy(keep->Data(), input.Data(), inBuffer);
        uint64_t arrived = inBuffer;
        // A stream's read stops short where it resumed after a break: reading on to the tag's end
        // keeps the place, or the frame search would start inside the tag.
        for (uint32_t got = 1; arrived < tagBytes && got != 0; arrived += got)
            got = pump.ReadSource(keep->Data() + arrived, uint32_t(tagBytes - arrived));
        // A short read keeps only the bytes that came.
        keep->Resize(arrived, true, false, 0);
        keep->SetLength(arrived);
    } else {
        // A later tag is read past, through the input buffer.
        for (uint64_t left = tagBytes - inBuffer; left > 0;) {
            const uint64_t n = left < input.Size() ? left : input.Size();
            const uint32_t got = pump.ReadSource(input.Data(), uint32_t(n));
            if (got == 0) break;
            left -= got;
        }
    }
    if (held > tagBytes) {
        std::memmove(input.Data(), input.Data() + tagBytes, held - tagBytes);
        input.SetLength(held - tagBytes);
    } else {
        input.SetLength(0);
    }
    pump.TopUpInputBuffer();
    return true;
}

// Every ID3v2 tag in a row at the start is skipped (a tagger may put a new tag in front of an old
// one); the first is the one read.
void SkipLeadingTags(Mpg123Pump& pump, StreamAnalysis& a, XByteBuffer& leadingTag) {
    if (!SkipLeadingTag(pump, a, &leadingTag)) return;
    while (SkipLeadingTag(pump, a, nullptr)) {
    }
}

// A file (or a stream with byte ranges) without an encoder header whose frames in the middle differ
// in bitrate is VBR; its length then comes from their mean.
bool DetectUnmarkedVbr(XNetFile& source, StreamAnalysis& a) {
    const int64_t bytes = a.dataEnd - a.dataStart;
    if (a.HasExactTotal() || !source.IsSeekable() || bytes < kVbrProbeMinimum) return false;
    XByteBuffer probe;
    if (!probe.Resize(kVbrProbeBytes, false, false, 0)) return false;
    const int64_t want = bytes / 2 - 1 < int64_t(kVbrProbeBytes) ? bytes / 2 - 1 : int64_t(kVbrProbeBytes);
    uint64_t got = 0;
    source.ReadAt(a.dataStart + bytes / 2, probe.Data(), uint64_t(want), &got);
    const uint32_t gap = a.signature.framed ? kRunInFramedContainer.maxGap : 0;
    const VbrProbeResult found = ProbeVbr(probe.Data(), uint32_t(got), gap);
    if (!found.vbr) return false;
    a.averageBitrate = found.averageBitrate;
    if (a.averageBitrate != 0) a.lengthMs = MulDiv(bytes, 8000, a.averageBitrate);
    a.vbr = 1;
    return true;
}

// The bytes of audio an encoder header counts: the byte count of a Xing/Info or VBRI header, else 0.
int64_t HeaderDataBytes(const StreamAnalysis& a) {
    if (a.xingPresent || a.infoPresent) return (a.xing.flags & kXingBytesFlag) ? int64_t(a.xing.bytes) : 0;
    return a.vbriPresent ? int64_t(a.vbri.bytes) : 0;
}

// Totals and gapless trims from the encoder header, or the length from the first frame's bitrate.
// firstFramesBitrate is the mean of the frames after the encoder header's, in bit/s.
void ComputeStreamTotals(StreamAnalysis& a, int64_t firstFramesBitrate) {
    const int64_t bytes = a.dataEnd - a.dataStart;
    const int64_t rate = a.firstFrame.sampleRate;
    const bool header = a.xingPresent || a.infoPresent || (a.vbriPresent && rate != 0);
    if (!header) {
        if (a.firstFrame.kbps != 0) {
            a.lengthMs = bytes * 8 / a.firstFrame.kbps;
            a.totalSamples = MulDiv(rate, a.lengthMs, 1000);
        }
    } else {
        const int64_t spf = int64_t(a.firstFrame.coefficient) * 8;
        GaplessInput in{};
        in.samplesPerFrame = spf;
        in.rangeStart = a.startTrim;
        in.rangeEnd = a.endSample;
        if (a.xingPresent || a.infoPresent) {
            in.kind = EncoderHeaderKind::kXingOrInfo;
            in.frames = a.xing.frames;
            if (a.lamePresent) {
                in.delay = a.lame.delay;
                in.padding = a.lame.padding;
            }
        } else {
            in.kind = EncoderHeaderKind::kVbri;
            in.frames = a.vbri.frames;
            in.delay = DelayFromVbri(a.vbri.delay, spf);
        }
        const GaplessResult r = ComputeGapless(in);
        a.totalSamples = r.totalSamples;
        a.startTrim = r.startTrim;
        a.endSample = r.endSample;
        a.trimInPcm = r.trimInPcm;
    }
    a.lengthMs = MulDiv(a.totalSamples, 1000, rate);
    // A network stream without a length has no data bytes to go by: its header's count differs.
    AverageBitrateInput in{};
    in.dataBytes = bytes;
    in.lengthMs = a.lengthMs;
    in.encoderHeader = header;
    in.headerBytes = HeaderDataBytes(a);
    in.frameBytes = a.firstFrame.frameLength;
    in.firstFramesBitrate = firstFramesBitrate;
    in.range = FormatBitrates(a.firstFrame.versionBits, a.firstFrame.layerBits, a.firstFrame.freeFormat);
    // 0 (unknown) is filled in from the first frames decoded.
    a.averageBitrate = AverageBitrate(in);
}

// The first "LAME" mark in the last bytes of the audio, with the five characters after it.
void SearchFileTailForEncoder(XNetFile& source, StreamAnalysis& a) {
    char block[kTailBytes + 1] = {};
    source.ReadAt(a.dataEnd > int64_t(kTailBytes) ? a.dataEnd - kTailBytes : 0, reinterpret_cast<uint8_t*>(block),
                  kTailBytes);
    for (uint32_t i = 0; i < kTailBytes; ++i)
        if (block[i] == 0) block[i] = ' ';
    // The ANSI code page maps every byte to one character, so a byte offset is a character offset.
    const size_t at = std::string_view(block, kTailBytes).find("LAME");
    if (at == std::string_view::npos) return;
    const char* mark = block + at;
    char name[10] = {};
    const size_t available = size_t(block + kTailBytes - mark);
    std::memcpy(name, mark, available < 9 ? available : 9);
    a.encoderName = XString(name, false);
}

void GuessEncoder(StreamAnalysis& a) {
    const MpegHeaderFields& h = a.firstFrame;
    struct Rule {
        bool matches;
        const char16_t* name;
    };
    const Rule rules[] = {
        {(h.original && h.crcPresent) || a.averageBitrate >= 384000, u"Lame (Guess)"},
        {h.kbps <= 160 && h.channelMode == 0, u"Blade (Guess)"},
        {h.copyright && h.original && !h.crcPresent, u"Xing (Guess)"},
        {h.xing.flags != 0 && h.original, u"Xing (Guess)"},
        {h.layerBits == 2, u"QDesign (Guess)"},
        {h.channelMode == 2 && h.crcPresent, u"Shine (Guess)"},
    };
    a.encoderName = u"FHG (Guess)";
    for (const Rule& r : rules)
        if (r.matches) {
            a.encoderName = r.name;
            break;
        }
    // Layer I is not guessed.
    if (h.layerBits == 3) a.encoderName = u"";
}

// libmpg123 is fed from the first frame: bytes before it (junk, a container's header) could hold
// a false frame it would sync on, in a format other than the stream's.
void DropBytesBefore(Mpg123Pump& pump, int32_t at) {
    XByteBuffer& input = pump.Input();
    const uint64_t held = input.Length();
    std::memmove(input.Data(), input.Data() + at, size_t(held - uint64_t(at)));
    input.SetLength(held - uint64_t(at));
    pump.TopUpInputBuffer();
}

// The stream's first chunk, read and held by the pump: the leading tag, the signature, the first
// frame (the bytes held then start with it and are the ones fed first), VBR and the totals.
void AnalyseStreamStart(Mpg123Pump& pump, StreamAnalysis& a, XByteBuffer& leadingTag) {
    XByteBuffer& input = pump.Input();
    if (uint64_t(pump.BytesRead()) == input.Length()) {
        SkipLeadingTags(pump, a, leadingTag);
        // Sample data of another format may hold byte runs that pass for frames.
        XNetFile& source = *pump.Source();
        a.signature = ReadFileSignature(
            input.Data(), size_t(input.Length()), a.dataStart,
            [&source](int64_t offset, uint8_t* out, uint64_t n, uint64_t* got) { return source.ReadAt(offset, out, n, got); });
        if (a.signature.kind == SignatureKind::kOtherFormat) return;
    }
    const FrameRunRule& pastJunk = a.signature.framed ? kRunInFramedContainer : kRunPastJunk;
    const int32_t at = FindStreamStart(pump, a.dataStart, a.dataEnd, pastJunk, a);
    a.frameFound = at >= 0;
    if (!a.frameFound) return;
    DropBytesBefore(pump, at);
    pump.MarkFeedOrigin();
    if (DetectUnmarkedVbr(*pump.Source(), a)) return;
    const uint32_t headerFrame = a.HasExactTotal() ? a.firstFrame.frameLength : 0;
    ComputeStreamTotals(a, MeanRunBitrate(input.Data(), uint32_t(input.Length()), headerFrame, kFirstFrames));
}

}  // namespace

StreamAnalysis AnalyseStream(Mpg123Pump& pump, int64_t sourceSize, int64_t rangeStart, int64_t rangeEnd,
                             XByteBuffer& leadingTag) {
    XNetFile& source = *pump.Source();
    StreamAnalysis a;
    a.startTrim = rangeStart;
    a.endSample = rangeEnd;
    a.sourceSize = sourceSize;
    StripTrailingTags(source, a);
    a.dataEnd = a.sourceSize;
    pump.LimitSource(a.sourceSize);
    if (pump.ReadChunk() != Mpg123Pump::ChunkRead::kRead) return a;
    AnalyseStreamStart(pump, a, leadingTag);
    if (!a.frameFound) return a;
    if (a.encoderName.IsEmpty() && source.IsSeekable()) SearchFileTailForEncoder(source, a);
    if (a.encoderName.IsEmpty()) GuessEncoder(a);
    return a;
}
