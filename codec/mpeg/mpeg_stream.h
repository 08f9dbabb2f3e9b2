// clsmpeg123: one MPEG input stream: its analysis, the libmpg123 pump that decodes it, the blocks
// filled from it and the seeks within it. Positions inside are sample frames.
#pragma once

#include <cstdint>

#include "codec/host_records.h"
#include "codec/mpeg/mpg123_pump.h"
#include "codec/mpeg/stream_analysis.h"
#include "common/xbytebuffer.h"
#include "common/xstring.h"
#include "common/xwaveformat.h"

class XNetFile;

class clsmpeg123 {
public:
    static constexpr uint32_t kChunkBytes = Mpg123Pump::kChunkBytes;

    clsmpeg123();
    ~clsmpeg123() = default;
    clsmpeg123(const clsmpeg123&) = delete;
    clsmpeg123& operator=(const clsmpeg123&) = delete;

    // A file-mode stream (source set) is analysed, then read until libmpg123 reports a format;
    // a feed-mode stream only sets libmpg123 up.
    bool Init(XNetFile* source, const HostLogContext* log, uint32_t outputFormat, uint32_t decodeErrorsMode,
              const char16_t* ditherOptions, bool feed, int64_t rangeStart, int64_t rangeEnd);
    void Reset();
    // Feed mode: hands bytes to libmpg123; they are decoded as the samples are taken. The first
    // bytes are held until a first frame is confirmed in them; false (with an error line) for
    // bytes of another format or without a frame.
    bool FeedData(const uint8_t* data, uint32_t size);
    // A block of the host's size (file mode), or grow grown to hold all that the bytes fed so far
    // decode to (feed mode); meanBitrate is the mean of the frames handed out.
    bool FillMp3Buffer(uint8_t* out, uint32_t outBytes, uint32_t* written, uint32_t* meanBitrate, XAudioBlock* grow);
    // Moves to the sample position (counted from the start trim). false, with an error line, when
    // the input refused to move: a stream that cannot seek goes on from where it was (it reaches a
    // target ahead by reading on); one that failed part-way ends, so that no audio from elsewhere
    // is handed out under the target's position.
    bool Seek(uint64_t samplePosition);
    XString GetEncoderName() const { return analysis.encoderName; }

    // What Init found, as the analysis left it.
    const StreamAnalysis& Analysis() const { return analysis; }
    const XByteBuffer& LeadingTag() const { return leadingTag; }
    const Mpg123Pump& Pump() const { return pump; }
    const WAVEFORMATEX& Format() const { return pump.Format(); }
    const XWaveFormat& WaveFormat() const { return pump.WaveFormat(); }
    // Whether Init set a decoder up (nothing is decoded without one).
    bool HasDecoder() const { return pump.HasDecoder(); }
    bool Finished() const { return finished; }
    // The totals, filled in from the first frames decoded where the analysis left them 0.
    int32_t AverageBitrate() const { return averageBitrate; }
    int64_t LengthMs() const { return lengthMs; }
    int64_t DataBytes() const { return analysis.dataEnd - analysis.dataStart; }
    // Sample frames handed out, and where position 0 lies among them.
    int64_t DeliveredFrames() const { return pump.DeliveredFrames(); }
    int64_t StartTrim() const { return analysis.startTrim; }

private:
    // The steps of Init: the source's size; the reads until libmpg123 reports a format.
    bool MeasureSource(int64_t& size);
    bool ReadUntilFormat(uint32_t errorsMode);
    // Feed mode: the pushed bytes held so far looked at as a file's first bytes.
    bool LookAtPushedBytes();
    bool RefusePushedBytes(const char16_t* line);
    bool IsNetworkSource() const;

    // The fills of FillMp3Buffer.
    bool FillBlock(uint8_t* out, uint32_t outBytes, uint32_t* written, uint32_t* meanBitrate);
    bool FillGrowBlock(XAudioBlock* block, uint32_t* written);
    // The bitrates of the frames one fill handed out, for the block's mean.
    struct BitrateMean {
        int64_t sum = 0;
        int64_t count = 0;
    };
    // The bitrate of the frame just converted: the stream's current one, its first estimates of
    // average and length, and one more term of the mean.
    void CountFrameBitrate(BitrateMean& mean);

    // The steps of Seek: where libmpg123 places it from the restarted decoder, else by
    // interpolation over the data; the reads up to the target; for a stream that cannot move, the
    // reads and drops up to a target ahead.
    // kRefused: the input refused a move after the decoder had moved; kStayed: before anything moved.
    enum class Placed { kPlaced, kUnplaced, kRefused, kStayed };
    static Placed PlacedBy(Mpg123Pump::SeekStep step);
    Placed PlaceSeek(int64_t target);
    bool InterpolatedSeek(int64_t target);
    void ReadUpToTarget();
    bool SeekByReading(int64_t target);
    bool RefuseSeek(const char16_t* reason, bool streamMoved);

    HostLogContext log;
    Mpg123Pump pump;
    StreamAnalysis analysis;
    // The bytes of a leading ID3v2 tag, for the tag reader.
    XByteBuffer leadingTag;
    // Feed mode: the pushed bytes held until a first frame is confirmed, the bytes of a leading
    // ID3v2 tag still to come, and whether a first frame is still looked for, libmpg123 is fed or
    // the bytes were refused.
    enum class PushedState : uint8_t { kLooking, kFeeding, kRefused };
    XByteBuffer pushedStart;
    uint64_t pushedTagLeft;
    PushedState pushedState;
    // The stream has ended (end of input or a decoding error).
    uint8_t finished;
    int32_t averageBitrate;
    // The bitrate of the frame converted last, in bit/s.
    int32_t currentBitrate;
    int64_t lengthMs;
    int64_t totalSamples;
};
