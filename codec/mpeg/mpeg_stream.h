// clsmpeg123: one MPEG input stream driven through libmpg123's feed interface, always to float.
#pragma once

#include <mpg123.h>

#include <cstdint>

#include "codec/host_records.h"
#include "codec/mpeg/mpeg_header.h"
#include "common/xbytebuffer.h"
#include "common/xsampleconverter.h"
#include "common/xstring.h"
#include "common/xwaveformat.h"

class XNetFile;

// A frame header the search found: where it stands (-1: none) and what it says.
struct HeaderHit {
    int32_t index = -1;
    MpegHeaderInfo header;
    bool Found() const { return index >= 0; }
};

// What the VBR probe found; the average of the bitrates of the chained frames, in bit/s.
struct VbrProbeResult {
    bool vbr = false;
    int32_t averageBitrate = 0;
};

// The output codes that Open passes to the stream.
enum OutputFormat : uint32_t { kOutput16 = 0, kOutput24 = 1, kOutput32 = 2, kOutputFloat = 3 };

// The stream's data is read by the decoder (audio info, block positions) and by the audio
// properties, so its members are open like a record's; the operations keep them consistent.
class clsmpeg123 {
public:
    static constexpr uint32_t kChunkBytes = 65536;
    // The size taken for a network stream that announces no length.
    static constexpr int64_t kUnknownStreamSize = 4294967295000;

    clsmpeg123();
    ~clsmpeg123();
    clsmpeg123(const clsmpeg123&) = delete;
    clsmpeg123& operator=(const clsmpeg123&) = delete;

    bool Init(XNetFile* source, const HostLogContext* log, uint32_t outputFormat, uint32_t decodeErrorsMode,
              const char16_t* ditherOptions, bool feed, int64_t rangeStart, int64_t rangeEnd);
    void Reset();
    uint32_t ReadSource(uint8_t* buffer, uint32_t n);
    void TopUpInputBuffer();
    bool FeedDataInMPG123(bool analyse);
    // Hands bytes to libmpg123; they are decoded as the samples are taken.
    bool FeedData(const uint8_t* data, uint32_t size);
    XString GetEncoderName() const { return encoderName; }

    // Sample conversion.
    bool FillMp3Buffer(uint8_t* out, uint32_t outBytes, uint32_t* written, uint32_t* meanBitrate, XAudioBlock* grow);

    // Stream analysis and seeking.
    void StripTrailingTags();
    void AnalyseStreamStart();
    void FindFirstFrame(int64_t& position);
    // The first header from start on (at most one search window) whose frame lies in the bytes,
    // never in the last 64 bytes.
    static HeaderHit FindNextHeader(const uint8_t* buffer, uint32_t length, int32_t start);
    // Walks the frame chains of bytes from the middle of the data: VBR when two or more frames
    // that follow one another have different bitrates.
    static VbrProbeResult ProbeVbr(const uint8_t* bytes, uint32_t length);
    bool DetectUnmarkedVbr();
    void Seek(uint64_t samplePosition);

    // Float bytes decoded and not yet handed out, and their size in the output format.
    uint64_t PendingFloatBytes() const { return frameBytes - frameTaken; }
    int64_t PendingOutputBytes() const;

    XWaveFormat outputFormat;
    MpegHeaderFields firstFrame;
    HostLogContext log;
    int64_t sourceSize;
    XByteBuffer input;
    int64_t bytesRead;
    XSampleConverter converter;
    uint8_t finished;
    uint8_t inputEnd;
    XString ditherOptions;
    XByteBuffer leadingTag;
    int32_t averageBitrate;
    int32_t currentBitrate;
    int64_t lengthMs;
    XNetFile* source;
    uint32_t decodeErrorsMode;
    uint8_t errorReported;
    int64_t totalSamples;
    int64_t startTrim;
    int64_t endSample;
    uint32_t vbr;
    uint8_t handleValid;
    int64_t dataStart;
    int64_t dataEnd;
    mpg123_handle* handle;
    int64_t outputBytes;
    uint32_t xingPresent;
    XingFields xing;
    uint32_t infoPresent;
    uint32_t vbriPresent;
    VbriFields vbri;
    uint32_t lamePresent;
    uint8_t lame[MpegHeaderFields::kLameBytes];
    XString encoderName;
    // Byte offset in the source of the first byte fed to libmpg123, which counts its input
    // offsets from there (a leading tag, or a read the frame search passed over, is never fed).
    int64_t feedOrigin;
    // The part of startTrim that is gapless offset left in the PCM (libmpg123 removes the rest).
    int64_t trimInPcm;
    // The input ended at a decoding error: once the samples before it are handed out, the stream
    // reports the failure (also when the error came in the reads of Init).
    uint8_t decodeFailed;
    // The decoded float samples: the last frame libmpg123 decoded, read in its own buffer (valid
    // until the next decode call), and the bytes of it already converted. Frames are decoded only
    // as the blocks need them, so each sample is read once, by the conversion, while it is in cache.
    const uint8_t* frameAudio;
    uint64_t frameBytes;
    uint64_t frameTaken;
    // Sample frames still to drop from what libmpg123 decodes: a local seek lets it land a few
    // frames early, so that the frames it decodes first after a seek (their bit reservoir is not
    // yet there) are not handed out.
    int64_t framesToDrop;

private:
    // The steps of Init: the file's size and the data range without its trailing tags; libmpg123
    // set up for float output in the format's width; reads until libmpg123 reports a format.
    bool MeasureSource();
    bool SetUpLibrary(uint32_t format);
    bool ReadUntilFormat();
    enum class FrameResult { kFrame, kNeedMore, kFailed };
    bool IsNetworkSource() const;
    void SearchFileTailForEncoder();
    void GuessEncoder();
    void ComputeStreamTotals();
    int64_t HeaderDataBytes() const;
    void ApplyNewFormat();
    FrameResult DecodeNextFrame();
    uint32_t ConvertPending(uint8_t* destination, uint64_t count);
    // The two fills of FillMp3Buffer: a block of the host's size (file mode), or a block grown to
    // hold all that the bytes fed so far decode to (feed mode).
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
    void TakeSamples(uint64_t bytes);
    void DropSamples();
    bool DecodeError();
    void SkipLeadingTag();
    static HeaderHit FindHeaderInBuffer(const uint8_t* buffer, uint32_t length, int32_t start);
    // A candidate is confirmed by a header of its kind exactly where its frame ends.
    static bool ConfirmsCandidate(const uint8_t* buffer, uint32_t length, int32_t expected, const MpegHeaderFields& h);
    void KeepCandidate(const MpegHeaderInfo& h);
    void InterpolatedSeek(int64_t target);
    void ReopenKeepingIndex();
    void IndexHeldFrames();
    void RestartDecoder();
    int64_t LibraryLeadSamples() const;
    off_t FeedSeek(int64_t target);
    void ReadUpToTarget();
    bool HasExactTotal() const { return xingPresent || infoPresent || vbriPresent; }
};
