// clsmpeg123::Seek: a sample position placed by libmpg123 (a local file decoded afresh up to it, a
// network stream where libmpg123 guesses), else by interpolation over the data; every move of the
// input is checked, and one the input refuses is never passed on as a position.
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
    // A stream whose server takes no byte ranges could only go on from where it is.
    if (IsNetworkSource() && !pump.Source()->IsSeekable())
        return RefuseSeek(u"The stream cannot be positioned: its server gave no length or takes no byte ranges.",
                          false);
    const int64_t t = SeekTargetSample(samplePosition, {analysis.startTrim, analysis.endSample, totalSamples,
                                                        analysis.HasExactTotal(), analysis.trimInPcm, f.nBlockAlign});
    Placed placed = IsNetworkSource() ? PlaceNetworkSeek(t) : PlaceLocalSeek(t);
    if (placed == Placed::kUnplaced) placed = InterpolatedSeek(t) ? Placed::kPlaced : Placed::kRefused;
    if (placed != Placed::kPlaced) return RefuseSeek(kNotMoved, placed == Placed::kRefused);
    // A seek back from the end of the input makes it readable again.
    pump.ClearEnd();
    finished = 0;
    // libmpg123 reads the frames up to a local target without decoding them: the reads happen
    // here, so that the next block has the target's samples rather than coming empty.
    if (!IsNetworkSource()) ReadUpToTarget();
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

// libmpg123 counts frames from its index to a point a few frames early; those frames are decoded
// and dropped. A target in the first frames is decoded to from the start.
clsmpeg123::Placed clsmpeg123::PlaceLocalSeek(int64_t t) {
    if (!pump.RestartFromFeedOrigin()) return Placed::kStayed;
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
    pump.PlaceAt(t, t - from);
    if (from == 0) return Placed::kPlaced;
    int64_t reached = 0;
    return PlacedBy(pump.FeedSeek(from, analysis.dataEnd, &reached));
}

// A network stream is not read up to the target: libmpg123 guesses from the Xing table or the
// bitrate, and the positions follow where it lands.
clsmpeg123::Placed clsmpeg123::PlaceNetworkSeek(int64_t t) {
    int64_t reached = 0;
    const Placed placed = PlacedBy(pump.FeedSeek(t, analysis.dataEnd, &reached));
    if (placed == Placed::kPlaced) pump.PlaceAt(reached, 0);
    return placed;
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
