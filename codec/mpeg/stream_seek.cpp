// clsmpeg123::Seek: a sample position placed by libmpg123 (the stream decoded afresh up to it, a
// file or a stream with byte ranges alike), else by interpolation over the data; a stream that
// cannot move reads on up to a target ahead. Every move of the input is checked, and one the input
// refuses is never passed on as a position.
#include "codec/mpeg/gapless.h"
#include "codec/mpeg/mpeg_stream.h"
#include "common/log.h"
#include "common/net/xnetfile.h"

namespace {

constexpr const char* kSeek = "clsmpeg123::Seek";
constexpr const char16_t* kNotMoved = u"Error seeking: the input did not move to the position.";

}  // namespace

using FrameResult = Mpg123Pump::FrameResult;

bool clsmpeg123::Seek(uint64_t samplePosition) {
    const WAVEFORMATEX& f = Format();
    if (samplePosition == 0 && DeliveredFrames() <= analysis.startTrim) return true;
    // Before a format is known there is nothing to place a seek by.
    if (!HasDecoder() || f.nSamplesPerSec == 0 || !pump.Source()) return true;
    const int64_t t = SeekTargetSample(samplePosition, {analysis.startTrim, analysis.endSample, totalSamples,
                                                        analysis.HasExactTotal(), analysis.trimInPcm, f.nBlockAlign});
    if (!pump.Source()->IsSeekable()) return SeekByReading(t);
    Placed placed = PlaceSeek(t);
    if (placed == Placed::kUnplaced) placed = InterpolatedSeek(t) ? Placed::kPlaced : Placed::kRefused;
    if (placed != Placed::kPlaced) return RefuseSeek(kNotMoved, placed == Placed::kRefused);
    // A seek back from the end of the input makes it readable again.
    pump.ClearEnd();
    finished = 0;
    // libmpg123 reads the frames up to the target without decoding them: the reads happen here,
    // so that the next block has the target's samples rather than coming empty.
    ReadUpToTarget();
    return true;
}

// A stream whose server gave no length or takes no byte ranges goes on from where it is: up to a
// target ahead its samples are decoded and dropped (exact, as the decoder never restarts); one
// behind cannot be reached.
bool clsmpeg123::SeekByReading(int64_t t) {
    if (t < DeliveredFrames())
        return RefuseSeek(u"The stream cannot seek back: its server gave no length or takes no byte ranges.", false);
    if (!pump.DropUpTo(t)) ReadUpToTarget();
    return true;
}

clsmpeg123::Placed clsmpeg123::PlacedBy(Mpg123Pump::SeekStep step) {
    if (step == Mpg123Pump::SeekStep::kPlaced) return Placed::kPlaced;
    return step == Mpg123Pump::SeekStep::kUnplaced ? Placed::kUnplaced : Placed::kRefused;
}

bool clsmpeg123::RefuseSeek(const char16_t* reason, bool streamMoved) {
    LogError(reason, &log, kSeek);
    // Where the decoder moved but the input did not, what it would decode next lies elsewhere.
    if (streamMoved) {
        pump.EndAfterFailure();
        finished = 1;
    }
    return false;
}

// libmpg123 counts frames from its index (the frames decoded so far) to a point a few frames early;
// those frames are decoded and dropped. A target in the first frames is decoded to from the start.
// A stream moves by one range request, to the byte libmpg123 asks for, or none where it is there.
clsmpeg123::Placed clsmpeg123::PlaceSeek(int64_t t) {
    const MpegHeaderFields& h = analysis.firstFrame;
    const bool xingOrInfo = analysis.xingPresent || analysis.infoPresent;
    SeekLandingInput in{};
    in.target = t;
    in.samplesPerFrame = int64_t(h.coefficient) * 8;
    in.channels = Format().nChannels;
    in.warmUpFrames = SeekWarmUpFrames(h.layerBits);
    // libmpg123 trims the encoder and decoder delay before its first sample where a LAME
    // extension gives them.
    in.libraryLead = analysis.lamePresent && xingOrInfo ? int64_t(analysis.lame.delay) + kDecoderDelay : 0;
    // libmpg123 runs the header frame of an MPEG-2 or 2.5 stream through its synthesis.
    in.phaseFrame = h.versionBits != 3 && xingOrInfo ? 1 : 0;
    const int64_t from = SeekLandingSample(in);
    // From the start the reads go on after the first bytes, which the restart feeds again. A file
    // moves there first, so that one refusing to move stays as it was; a stream moves only once,
    // where the reads go on, and one whose request failed is no longer where it was.
    const bool network = IsNetworkSource();
    if ((from == 0 || !network) && !pump.MoveSourceTo(pump.FirstBytesEnd()))
        return network ? Placed::kRefused : Placed::kStayed;
    pump.RestartFromFeedOrigin(SeekIndexEnd(in, from));
    pump.PlaceAt(t, t - from);
    if (from == 0) return Placed::kPlaced;
    int64_t reached = 0;
    return PlacedBy(pump.FeedSeek(from, analysis.dataEnd, &reached));
}

// Where libmpg123 cannot place a seek itself: the byte at the same fraction of the data, then the
// first frame from there.
bool clsmpeg123::InterpolatedSeek(int64_t target) {
    int64_t byte = InterpolatedByte(analysis.dataStart, analysis.dataEnd, target, totalSamples);
    if (!pump.MoveSourceTo(byte)) return false;
    pump.PlaceAt(target, 0);
    pump.Input().SetLength(0);
    pump.TopUpInputBuffer();
    FindFirstFrame(pump, byte, analysis.dataEnd, nullptr);
    return pump.MoveSourceTo(byte);
}

void clsmpeg123::ReadUpToTarget() {
    while (pump.DecodeNextFrame() == FrameResult::kNeedMore && !pump.InputEnd()) {
        // A failed read ends the stream as a decoding error does, once the samples are out.
        if (!pump.FeedDataInMPG123()) pump.MarkFailed();
    }
}
