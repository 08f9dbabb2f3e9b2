// Mpg123Pump: the libmpg123 decoder of one stream and what feeds it (the source, the input buffer,
// the feed origin), and the converted frames it hands out, counted in sample frames.
#pragma once

#include <mpg123.h>

#include <cstdint>
#include <vector>

#include "codec/host_records.h"
#include "common/xbytebuffer.h"
#include "common/xsampleconverter.h"
#include "common/xstring.h"
#include "common/xwaveformat.h"

class XNetFile;

// The output codes that Open passes to the stream.
enum OutputFormat : uint32_t { kOutput16 = 0, kOutput24 = 1, kOutput32 = 2, kOutputFloat = 3 };

class Mpg123Pump {
public:
    static constexpr uint32_t kChunkBytes = 65536;

    enum class FrameResult { kFrame, kNeedMore, kFailed };
    // What one read of the next chunk brought: bytes, the end of the input, or a failed read.
    enum class ChunkRead { kRead, kEnd, kFailed };

    Mpg123Pump();
    ~Mpg123Pump();
    Mpg123Pump(const Mpg123Pump&) = delete;
    Mpg123Pump& operator=(const Mpg123Pump&) = delete;

    // Frees the decoder and forgets the stream; the input buffer's memory and the format stay.
    void Reset();
    // The stream to read (null in feed mode) and how its decoding errors are taken.
    void Attach(XNetFile* input, const HostLogContext& hostLog, uint32_t errorsMode, const char16_t* dither);
    // The bytes the reads may take from the source: its size without the trailing tags.
    void LimitSource(int64_t size) { sourceSize = size; }
    // libmpg123 set up for float output in the width of the output format code.
    bool SetUpLibrary(uint32_t format);

    // Reading and feeding.
    uint32_t ReadSource(uint8_t* buffer, uint32_t n);
    void TopUpInputBuffer();
    ChunkRead ReadChunk();
    // The next chunk read and fed; true at the end of the input.
    bool FeedDataInMPG123();
    // Feeds a chunk that was read and not yet fed (the first, once analysed).
    bool FeedHeldInput();
    // Hands bytes to libmpg123; they are decoded as the samples are taken.
    bool FeedData(const uint8_t* data, uint32_t size);
    // The bytes held now are the first fed: libmpg123 counts its input offsets from the first, and
    // a copy of them is kept for the seeks.
    void MarkFeedOrigin();

    // Decoding and handing out.
    FrameResult DecodeNextFrame();
    uint64_t PendingSamples() const { return frameSamples - frameTaken; }
    // Converts count of the pending samples into destination; the bytes written.
    uint32_t ConvertPending(uint8_t* destination, uint64_t count);
    // Sample frames decoded and handed out (the pending ones not counted).
    int64_t DeliveredFrames() const;
    // The bit rate (bit/s) and sample rate of the frame decoded last; 0 when not known.
    int64_t FrameBitrate(int64_t* rate);

    // Seeking: the next frames are counted from frames, the first dropFrames of them dropped.
    void PlaceAt(int64_t frames, int64_t dropFrames);
    // libmpg123 starts afresh on a new feed, with the frame index known so far up to lastFrame
    // (kWholeIndex: all of it).
    static constexpr int64_t kWholeIndex = INT64_MAX;
    void ReopenKeepingIndex(int64_t lastFrame = kWholeIndex);
    // libmpg123 started afresh, with the index up to lastFrame, and fed the stream's first bytes
    // again, from the copy.
    void RestartFromFeedOrigin(int64_t lastFrame);
    // The source offset just after the first bytes: where a decode from the start reads on.
    int64_t FirstBytesEnd() const { return feedOrigin + int64_t(firstBytes.Length()); }
    // How a seek placed by libmpg123 went: placed, not placed by libmpg123 (nothing moved), or
    // placed by libmpg123 where the source refused to follow.
    enum class SeekStep { kPlaced, kUnplaced, kRefused };
    // libmpg123 places target (*reached: the sample frame it lands on) and the source moves to the
    // byte libmpg123 asks to be fed from, at most dataEnd.
    SeekStep FeedSeek(int64_t target, int64_t dataEnd, int64_t* reached);
    // The source moved to byte for the next reads; false when it refused.
    bool MoveSourceTo(int64_t byte);
    // A stream that cannot move, at a target ahead: the samples before it are dropped as they are
    // decoded. true when the target lies in the frame decoded last (nothing more to read for it).
    bool DropUpTo(int64_t target);
    // The input readable again after a seek.
    void ClearEnd();
    // A seek the source refused part-way ends the stream as a decoding error does.
    void EndAfterFailure();

    XNetFile* Source() const { return source; }
    XByteBuffer& Input() { return input; }
    const WAVEFORMATEX& Format() const { return *outputFormat.Current(); }
    const XWaveFormat& WaveFormat() const { return outputFormat; }
    // Bytes of one converted sample in the conversion chosen for the current format; 0 for none.
    uint32_t OutputSampleBytes() const;
    bool HasDecoder() const { return handle != nullptr; }
    int64_t BytesRead() const { return bytesRead; }
    uint64_t InputCapacity() const { return input.Capacity(); }
    int64_t FeedOrigin() const { return feedOrigin; }
    bool InputEnd() const { return inputEnd; }
    bool DecodeFailed() const { return decodeFailed; }
    // A read that failed ends the stream as a decoding error does, once the samples are out.
    void MarkFailed() { decodeFailed = 1; }

private:
    void ApplyNewFormat();
    bool DecodeError();
    void TakeSamples(uint64_t count);
    void DropSamples();

    XWaveFormat outputFormat;
    HostLogContext log;
    XNetFile* source;
    // The source's bytes without its trailing tags; 0 in feed mode.
    int64_t sourceSize;
    XByteBuffer input;
    int64_t bytesRead;
    XSampleConverter converter;
    uint8_t inputEnd;
    // A chunk read into the input buffer that was not fed yet.
    uint8_t inputUnfed;
    XString ditherOptions;
    uint32_t decodeErrorsMode;
    uint8_t errorReported;
    mpg123_handle* handle;
    // Byte offset in the source of the first byte fed to libmpg123, which counts its input
    // offsets from there (a leading tag, or a read the frame search passed over, is never fed).
    int64_t feedOrigin;
    // The bytes fed first, from feedOrigin: a seek feeds them again for libmpg123's gapless trims
    // without reading the source there (a stream would need a request of its own for them).
    XByteBuffer firstBytes;
    // The input ended at a decoding error: once the samples before it are handed out, the stream
    // reports the failure (also when the error came in the reads of Init).
    uint8_t decodeFailed;
    // The last frame libmpg123 decoded, read in its own buffer (valid until the next decode call),
    // and the samples of it already converted. Frames are decoded only as the blocks need them, so
    // each sample is read once, by the conversion, while it is in cache.
    const float* frameAudio;
    uint64_t frameSamples;
    uint64_t frameTaken;
    // The frame index known so far (byte offsets from the feed origin, one per step frames). It is
    // kept here as libmpg123 is given only part of it for a seek; libmpg123 adds the frames it
    // reads on from there in order, so the longer of the two holds the other.
    std::vector<off_t> frameIndex;
    off_t frameIndexStep;
    // Sample frames decoded so far, the position of the stream.
    int64_t decodedFrames;
    // Sample frames still to drop from what libmpg123 decodes: a local seek lets it land a few
    // frames early, so that the frames it decodes first after a seek (their bit reservoir is not
    // yet there) are not handed out.
    int64_t framesToDrop;
};
