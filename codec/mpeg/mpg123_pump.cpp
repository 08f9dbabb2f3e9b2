// Mpg123Pump: libmpg123 set up for float output, the read-and-feed of the input, the decode loop
// and the conversion of what it decodes.
#include "codec/mpeg/mpg123_pump.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "codec/mpeg/sample_conversion.h"
#include "common/log.h"
#include "common/net/xnetfile.h"
#include "platform/file_io.h"
#include "platform/sync.h"

namespace {

constexpr const char* kInit = "clsmpeg123::Init";
constexpr const char* kFeed = "clsmpeg123::FeedDataInMPG123";

// libmpg123's global set-up, once per process even when two decoders start together.
void InitLibraryOnce() {
    static platform::INIT_ONCE once;
    platform::InitOnceExecuteOnce(
        &once,
        [](platform::INIT_ONCE*, void*, void**) -> platform::BOOL {
            mpg123_init();
            return 1;
        },
        nullptr, nullptr);
}

const WAVEFORMATEX kZeroFormat{};

// The output bits of each channel state, for the by-channel conversion modes.
void ChannelBits(const XSampleConverter& c, uint32_t* bits, int32_t capacity, int32_t& count) {
    count = 0;
    for (int64_t i = 0; i < c.channelStates.Count() && count < capacity; ++i)
        bits[count++] = c.channelStates.At(i)->bits;
}

}  // namespace

Mpg123Pump::Mpg123Pump() : handle(nullptr) {
    outputFormat.Set(&kZeroFormat);
    decodeErrorsMode = 0;
    Reset();
}

Mpg123Pump::~Mpg123Pump() { Reset(); }

void Mpg123Pump::Reset() {
    if (handle) mpg123_delete(handle);
    handle = nullptr;
    log = HostLogContext{nullptr, nullptr, nullptr};
    DropSamples();
    source = nullptr;
    sourceSize = 0;
    bytesRead = 0;
    inputEnd = 0;
    inputUnfed = 0;
    errorReported = 0;
    feedOrigin = 0;
    firstBytes.SetLength(0);
    decodeFailed = 0;
    frameIndex.clear();
    frameIndexStep = 1;
    decodedFrames = 0;
    framesToDrop = 0;
    input.SetLength(0);
}

void Mpg123Pump::Attach(XNetFile* input, const HostLogContext& hostLog, uint32_t errorsMode, const char16_t* dither) {
    source = input;
    log = hostLog;
    decodeErrorsMode = errorsMode;
    ditherOptions = dither ? dither : u"";
    // No format of an earlier stream may survive: the start-up loop waits for this one's.
    outputFormat.Set(&kZeroFormat);
}

bool Mpg123Pump::SetUpLibrary(uint32_t format) {
    InitLibraryOnce();
    handle = mpg123_new(nullptr, nullptr);
    if (!handle) {
        LogError(u"Error Initializing mpg123.", &log, kInit);
        return false;
    }
    mpg123_param(handle, MPG123_VERBOSE, 0, 0);
    // Seeks are exact: libmpg123 counts frames from the last one it indexed (a stream reads up to
    // the target as a file does), never guessing from the Xing table or the bitrate.
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SEEKBUFFER, 0);
    mpg123_param(handle, MPG123_INDEX_SIZE, -1, 0);

    const uint16_t bits = format == kOutput24 ? 24 : (format == kOutput32 || format == kOutputFloat) ? 32 : 16;
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(handle);

    WAVEFORMATEX& f = *outputFormat.Current();
    f.wFormatTag = format == kOutputFloat ? 3 : 1;
    f.wBitsPerSample = bits;
    f.nBlockAlign = uint16_t(bits * f.nChannels / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    return true;
}

void Mpg123Pump::MarkFeedOrigin() {
    feedOrigin = bytesRead - int64_t(input.Length());
    // Without memory for the copy a seek feeds nothing first, and one from the start reads them again.
    if (!firstBytes.Resize(input.Length(), false, false, 0)) return;
    if (input.Length()) std::memcpy(firstBytes.Data(), input.Data(), input.Length());
    firstBytes.SetLength(input.Length());
}

uint32_t Mpg123Pump::ReadSource(uint8_t* buffer, uint32_t n) {
    if (n == 0) return 0;
    uint32_t got = source->Read(buffer, n);
    bytesRead += got;
    if (got != 0) return got;
    inputEnd = 1;
    // Nothing short of the end is a failed read, whichever read met it: the decode ends as
    // failed once what it holds is out, never as a whole stream.
    if (sourceSize <= bytesRead || source->IsAtEnd() || decodeFailed) return 0;
    // The stream's own reason first (a refused resume, a break it cannot resume).
    if (!source->StreamFailure().IsEmpty()) LogError(source->StreamFailure().Data(), &log, kFeed);
    LogError(u"Error reading from file.", &log, kFeed);
    decodeFailed = 1;
    return 0;
}

void Mpg123Pump::TopUpInputBuffer() {
    const uint64_t held = input.Length();
    const uint64_t limit = input.Size() < kChunkBytes ? input.Size() : kChunkBytes;
    if (held >= limit) return;
    int64_t room = int64_t(limit - held);
    if (sourceSize != 0) {
        int64_t left = sourceSize - bytesRead;
        room = left < 0 ? 0 : (left < room ? left : room);
    }
    input.SetLength(held + ReadSource(input.Data() + held, uint32_t(room)));
}

Mpg123Pump::ChunkRead Mpg123Pump::ReadChunk() {
    if (input.Size() < kChunkBytes && !input.Resize(kChunkBytes, false, false, 0)) {
        LogError(u"Error allocating memory.", &log, kFeed);
        return ChunkRead::kFailed;
    }
    input.SetLength(0);
    TopUpInputBuffer();
    if (input.Length() != 0) {
        inputUnfed = 1;
        return ChunkRead::kRead;
    }
    inputEnd = 1;
    // Short of the end the read has failed, and ReadSource has said why.
    return sourceSize <= bytesRead || source->IsAtEnd() ? ChunkRead::kEnd : ChunkRead::kFailed;
}

bool Mpg123Pump::FeedDataInMPG123() {
    if (inputEnd) return true;
    const ChunkRead read = ReadChunk();
    return read == ChunkRead::kRead ? FeedHeldInput() : read == ChunkRead::kEnd;
}

bool Mpg123Pump::FeedHeldInput() {
    if (!inputUnfed) return true;
    inputUnfed = 0;
    return FeedData(input.Data(), uint32_t(input.Length()));
}

bool Mpg123Pump::FeedData(const uint8_t* data, uint32_t size) {
    if (!handle) return false;
    return mpg123_feed(handle, data, size) == MPG123_ERR ? DecodeError() : true;
}

void Mpg123Pump::ApplyNewFormat() {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK) rate = 0, channels = 0;
    WAVEFORMATEX& f = *outputFormat.Current();
    f.nSamplesPerSec = uint32_t(rate);
    f.nChannels = uint16_t(channels);
    f.nBlockAlign = uint16_t(f.wBitsPerSample * channels / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    converter.Setup(f.wFormatTag, f.wBitsPerSample, channels, ditherOptions.Data());
}

bool Mpg123Pump::DecodeError() {
    LogError(u"Error decoding mp3 data stream, is corrupt?", &log, nullptr);
    // The stream ends once the samples decoded before the error are handed out.
    inputEnd = 1;
    decodeFailed = 1;
    return false;
}

Mpg123Pump::FrameResult Mpg123Pump::DecodeNextFrame() {
    DropSamples();
    if (!handle) return FrameResult::kFailed;
    for (;;) {
        off_t frame = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        const int r = mpg123_decode_frame(handle, &frame, &audio, &bytes);
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) return FrameResult::kNeedMore;
        if (r == MPG123_NEW_FORMAT) {
            ApplyNewFormat();
        } else if (r == MPG123_OK && bytes > 0) {
            // The frames a seek decodes before its target are dropped, uncounted.
            const uint64_t channels = std::max<uint64_t>(outputFormat.Current()->nChannels, 1);
            const uint64_t samples = bytes / sizeof(float);
            const uint64_t drop = std::min<uint64_t>(samples, uint64_t(framesToDrop) * channels);
            framesToDrop -= int64_t(drop / channels);
            if (drop == samples) continue;
            frameAudio = reinterpret_cast<const float*>(audio);
            frameSamples = samples;
            frameTaken = drop;
            decodedFrames += int64_t((samples - drop) / channels);
            return FrameResult::kFrame;
        } else if (r == MPG123_ERR) {
            if (mpg123_errcode(handle) != MPG123_RESYNC_FAIL || decodeErrorsMode != 0) {
                DecodeError();
                return FrameResult::kFailed;
            }
            if (!errorReported) LogInformation(u"Error decoding mp3 data stream, is corrupt?", &log, nullptr);
            errorReported = 1;
        }
    }
}

uint32_t Mpg123Pump::OutputSampleBytes() const { return SampleBytesOfMode(converter.mode); }

uint32_t Mpg123Pump::ConvertPending(uint8_t* destination, uint64_t count) {
    uint32_t bits[8];
    int32_t states = 0;
    ChannelBits(converter, bits, 8, states);
    converter.output = destination;
    ConvertFloatSamples(converter.mode, frameAudio + frameTaken, uint32_t(count), destination, states ? bits : nullptr,
                        converter.channels);
    // The state of the last sample's channel is the one used last.
    const int64_t lastChannel = converter.channels > 0 ? int64_t((count - 1) % uint64_t(converter.channels)) : 0;
    if (lastChannel < states) converter.channelStates.SetCurrent(converter.channelStates.At(lastChannel));
    TakeSamples(count);
    return uint32_t(SampleBytesOfMode(converter.mode) * count);
}

int64_t Mpg123Pump::DeliveredFrames() const {
    const uint64_t channels = std::max<uint64_t>(outputFormat.Current()->nChannels, 1);
    return decodedFrames - int64_t(PendingSamples() / channels);
}

int64_t Mpg123Pump::FrameBitrate(int64_t* rate) {
    mpg123_frameinfo info{};
    mpg123_info(handle, &info);
    *rate = info.rate;
    return int64_t(info.bitrate) * 1000;
}

void Mpg123Pump::TakeSamples(uint64_t count) {
    frameTaken += count;
    if (frameTaken >= frameSamples) DropSamples();
}

void Mpg123Pump::DropSamples() {
    frameAudio = nullptr;
    frameSamples = 0;
    frameTaken = 0;
}

void Mpg123Pump::PlaceAt(int64_t frames, int64_t dropFrames) {
    decodedFrames = frames;
    framesToDrop = dropFrames;
}

void Mpg123Pump::ClearEnd() {
    input.SetLength(0);
    inputUnfed = 0;
    DropSamples();
    inputEnd = 0;
    decodeFailed = 0;
}

void Mpg123Pump::EndAfterFailure() {
    ClearEnd();
    // Nothing libmpg123 holds may be decoded: it was fed for a position the stream is not at.
    if (handle) ReopenKeepingIndex();
    inputEnd = 1;
    decodeFailed = 1;
}

void Mpg123Pump::ReopenKeepingIndex(int64_t lastFrame) {
    off_t* offsets = nullptr;
    off_t step = 0;
    size_t fill = 0;
    if (mpg123_index(handle, &offsets, &step, &fill) == MPG123_OK && fill && step > 0 &&
        int64_t(fill) * step > int64_t(frameIndex.size()) * frameIndexStep) {
        frameIndex.assign(offsets, offsets + fill);
        frameIndexStep = step;
    }
    mpg123_open_feed(handle);
    const uint64_t given = std::min<uint64_t>(frameIndex.size(), uint64_t(std::max<int64_t>(lastFrame, 0) / frameIndexStep) + 1);
    if (given) mpg123_set_index(handle, frameIndex.data(), frameIndexStep, size_t(given));
    DropSamples();
}

bool Mpg123Pump::MoveSourceTo(int64_t byte) {
    if (!source || !source->Seek(byte, platform::FILE_BEGIN)) return false;
    bytesRead = byte;
    return true;
}

// A seek starts libmpg123 afresh (its synthesis and bit reservoir then hold nothing of the samples
// decoded before, as in a decode from the start) and feeds it the stream's first bytes again, from
// which it takes its gapless trims.
void Mpg123Pump::RestartFromFeedOrigin(int64_t lastFrame) {
    ReopenKeepingIndex(lastFrame);
    mpg123_feed(handle, firstBytes.Data(), firstBytes.Length());
}

Mpg123Pump::SeekStep Mpg123Pump::FeedSeek(int64_t target, int64_t dataEnd, int64_t* reached) {
    off_t inputOffset = 0;
    const off_t frame = mpg123_feedseek(handle, off_t(target), SEEK_SET, &inputOffset);
    if (frame < 0) return SeekStep::kUnplaced;
    *reached = int64_t(frame);
    return MoveSourceTo(std::min(feedOrigin + int64_t(inputOffset), dataEnd)) ? SeekStep::kPlaced : SeekStep::kRefused;
}

bool Mpg123Pump::DropUpTo(int64_t target) {
    const uint64_t channels = std::max<uint64_t>(outputFormat.Current()->nChannels, 1);
    const int64_t ahead = target - DeliveredFrames();
    const int64_t pending = int64_t(PendingSamples() / channels);
    if (ahead <= pending) {
        TakeSamples(uint64_t(ahead) * channels);
        return true;
    }
    DropSamples();
    PlaceAt(target, ahead - pending);
    return false;
}
