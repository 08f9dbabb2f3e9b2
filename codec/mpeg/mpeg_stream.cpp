// clsmpeg123: set-up of a stream: its size, the analysis, libmpg123, and the reads until the
// first format.
#include "codec/mpeg/mpeg_stream.h"

#include "codec/mpeg/truncation.h"
#include "common/log.h"
#include "common/net/xnetfile.h"

namespace {

constexpr const char* kInit = "clsmpeg123::Init";
// Reads of the stream start before a first format must have been reported.
constexpr int kStartUpReads = 32;

}  // namespace

clsmpeg123::clsmpeg123() { Reset(); }

void clsmpeg123::Reset() {
    pump.Reset();
    log = HostLogContext{nullptr, nullptr, nullptr};
    analysis = StreamAnalysis{};
    leadingTag.Free();
    pushedStart.Free();
    pushedTagLeft = 0;
    pushedState = PushedState::kLooking;
    finished = 0;
    averageBitrate = 0;
    currentBitrate = 0;
    lengthMs = 0;
    totalSamples = 0;
}

bool clsmpeg123::IsNetworkSource() const { return pump.Source() && pump.Source()->IsHttp(); }

bool clsmpeg123::Init(XNetFile* src, const HostLogContext* hostLog, uint32_t format, uint32_t errorsMode,
                      const char16_t* dither, bool feed, int64_t rangeStart, int64_t rangeEnd) {
    Reset();
    log = *hostLog;
    pump.Attach(src, log, errorsMode, dither);
    analysis.startTrim = rangeStart;
    analysis.endSample = rangeEnd;
    TraceScope trace(&log, kInit);
    int64_t size = 0;
    if (!feed && !MeasureSource(size)) return false;
    if (!pump.SetUpLibrary(format)) return false;
    if (!feed) {
        analysis = AnalyseStream(pump, size, rangeStart, rangeEnd, leadingTag);
        if (!ReadUntilFormat(errorsMode)) return false;
    }
    averageBitrate = analysis.averageBitrate;
    lengthMs = analysis.lengthMs;
    totalSamples = analysis.totalSamples;
    XString line = u"mpeg data stream begins at byte position: ";
    line += XString::FromInt64(analysis.dataStart);
    LogTrace(line.Data(), &log, nullptr, true, nullptr);
    trace.Exit();
    return true;
}

bool clsmpeg123::MeasureSource(int64_t& size) {
    size = pump.Source()->GetSize();
    if (size < 0) {
        LogError(u"Error reading File Size.", &log, kInit);
        return false;
    }
    if (size == 0) {
        if (!IsNetworkSource()) {
            // An empty file holds no frame; saying so beats failing without a word.
            LogError(u"Error valid mp3 frame not found.", &log, kInit);
            return false;
        }
        size = kUnknownStreamSize;
    }
    return true;
}

bool clsmpeg123::ReadUntilFormat(uint32_t errorsMode) {
    if (analysis.signature.kind == SignatureKind::kOtherFormat) {
        LogError(NotMpegAudioMessage(analysis.signature).Data(), &log, kInit);
        return false;
    }
    // Nothing is fed without a first frame: libmpg123 would sync on a false one.
    if (!analysis.frameFound) {
        LogError(u"Error valid mp3 frame not found.", &log, kInit);
        return false;
    }
    // The format comes with the first frame, which then waits for the first block. The first
    // chunk, read by the analysis, is fed first.
    for (int i = 0; i < kStartUpReads && Format().nChannels == 0; ++i) {
        if (i == 0)
            pump.FeedHeldInput();
        else
            pump.FeedDataInMPG123();
        pump.DecodeNextFrame();
    }
    if (Format().nChannels == 0) {
        LogError(u"Error valid mp3 frame not found.", &log, kInit);
        return false;
    }
    // A stream read in order only has no end to look at.
    if (!pump.Source()->IsSeekable()) return true;
    // Said, not acted on: the PCM stays what libmpg123 makes of the frames that are there. As for
    // other damage, "Mp3DecodeErrors" 0 reports it as information, 1 as an error.
    const StreamAnalysis& a = analysis;
    const int64_t headerBytes = a.xingPresent || a.infoPresent ? a.xing.bytes : a.vbriPresent ? a.vbri.bytes : 0;
    const XString cut = CutShortReason(*pump.Source(), {a.dataStart, a.dataEnd, headerBytes}, a.firstFrame);
    if (!cut.IsEmpty()) (errorsMode == 0 ? LogInformation : LogError)(cut.Data(), &log, kInit);
    return true;
}
