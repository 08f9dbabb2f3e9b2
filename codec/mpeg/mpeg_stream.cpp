// clsmpeg123: set-up of a stream, the read-and-feed pump and the libmpg123 decode loop.
#include "codec/mpeg/mpeg_stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>

#include "codec/mpeg/truncation.h"
#include "common/log.h"
#include "common/net/xnetfile.h"
#include "platform/file_io.h"

namespace {

constexpr const char* kInit = "clsmpeg123::Init";
constexpr const char* kFeed = "clsmpeg123::FeedDataInMPG123";
// Reads of the stream start before a first format must have been reported.
constexpr int kStartUpReads = 32;
// The bytes at the end of a local file searched for a "LAME" mark.
constexpr uint32_t kTailBytes = 2048;

// libmpg123's global set-up, once per process even when two decoders start together.
void InitLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}

const WAVEFORMATEX kZeroFormat{};

}  // namespace

clsmpeg123::clsmpeg123() : handleValid(0), handle(nullptr) {
    outputFormat.Set(&kZeroFormat);
    decodeErrorsMode = 0;
    Reset();
}

clsmpeg123::~clsmpeg123() { Reset(); }

void clsmpeg123::Reset() {
    if (handleValid) mpg123_delete(handle);
    handleValid = 0;
    handle = nullptr;
    log = HostLogContext{nullptr, nullptr, nullptr};
    DropSamples();
    leadingTag.Free();
    finished = 0;
    inputEnd = 0;
    lengthMs = 0;
    totalSamples = 0;
    averageBitrate = 0;
    currentBitrate = 0;
    outputBytes = 0;
    bytesRead = 0;
    firstFrame = MpegHeaderFields{};
    xingPresent = 0;
    xing = XingFields{};
    infoPresent = 0;
    vbriPresent = 0;
    vbri = VbriFields{};
    lamePresent = 0;
    std::memset(lame, 0, sizeof lame);
    vbr = 0;
    dataStart = 0;
    dataEnd = 0;
    sourceSize = 0;
    source = nullptr;
    startTrim = 0;
    endSample = 0;
    errorReported = 0;
    feedOrigin = 0;
    trimInPcm = 0;
    decodeFailed = 0;
    framesToDrop = 0;
    encoderName = u"";
    input.SetLength(0);
}

bool clsmpeg123::IsNetworkSource() const { return source && source->IsHttp(); }

bool clsmpeg123::Init(XNetFile* src, const HostLogContext* hostLog, uint32_t format, uint32_t errorsMode,
                      const char16_t* dither, bool feed, int64_t rangeStart, int64_t rangeEnd) {
    Reset();
    source = src;
    startTrim = rangeStart;
    endSample = rangeEnd;
    ditherOptions = dither ? dither : u"";
    decodeErrorsMode = errorsMode;
    log = *hostLog;
    // No format of an earlier stream may survive: the start-up loop waits for this one's.
    outputFormat.Set(&kZeroFormat);
    LogTrace(u"->->", &log, kInit, true, nullptr);
    if (!feed && !MeasureSource()) return false;
    if (!SetUpLibrary(format)) return false;
    if (!feed && !ReadUntilFormat()) return false;
    XString line = u"mpeg data stream begins at byte position: ";
    line += XString::FromInt64(dataStart);
    LogTrace(line.Data(), &log, nullptr, true, nullptr);
    LogTrace(u"<-<-", &log, kInit, true, nullptr);
    return true;
}

bool clsmpeg123::MeasureSource() {
    int64_t size = source->GetSize();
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
    sourceSize = size;
    StripTrailingTags();
    dataEnd = sourceSize;
    return true;
}

bool clsmpeg123::SetUpLibrary(uint32_t format) {
    InitLibraryOnce();
    handle = mpg123_new(nullptr, nullptr);
    if (!handle) {
        LogError(u"Error Initializing mpg123.", &log, kInit);
        return false;
    }
    handleValid = 1;
    mpg123_param(handle, MPG123_VERBOSE, 0, 0);
    // A local file seeks exactly: libmpg123 counts frames from the last one it indexed. A network
    // stream cannot be read up to the target, so there it guesses from the Xing table or the bitrate.
    const long fuzzy = IsNetworkSource() ? MPG123_FUZZY : 0;
    mpg123_param(handle, MPG123_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SEEKBUFFER | fuzzy, 0);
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

bool clsmpeg123::ReadUntilFormat() {
    // The format comes with the first frame, which then waits for the first block.
    for (int i = 0; i < kStartUpReads && outputFormat.Current()->nChannels == 0; ++i) {
        FeedDataInMPG123(i == 0);
        DecodeNextFrame();
    }
    if (outputFormat.Current()->nChannels == 0) {
        LogError(u"Error valid mp3 frame not found.", &log, kInit);
        return false;
    }
    if (IsNetworkSource()) IndexHeldFrames();
    // Said, not acted on: the PCM stays what libmpg123 makes of the frames that are there.
    if (!IsNetworkSource()) {
        const int64_t headerBytes = xingPresent || infoPresent ? xing.bytes : vbriPresent ? vbri.bytes : 0;
        const XString cut = CutShortReason(*source, {dataStart, dataEnd, headerBytes}, firstFrame);
        if (!cut.IsEmpty()) LogError(cut.Data(), &log, kInit);
    }
    if (encoderName.IsEmpty() && !IsNetworkSource()) SearchFileTailForEncoder();
    if (encoderName.IsEmpty()) GuessEncoder();
    return true;
}

void clsmpeg123::SearchFileTailForEncoder() {
    char block[kTailBytes + 1] = {};
    const int64_t saved = source->Tell();
    source->Seek(dataEnd > int64_t(kTailBytes) ? dataEnd - kTailBytes : 0, platform::FILE_BEGIN);
    source->Read(reinterpret_cast<uint8_t*>(block), kTailBytes);
    source->Seek(saved, platform::FILE_BEGIN);
    for (uint32_t i = 0; i < kTailBytes; ++i)
        if (block[i] == 0) block[i] = ' ';
    // The ANSI code page maps every byte to one character, so a byte offset is a character offset.
    const size_t at = std::string_view(block, kTailBytes).find("LAME");
    if (at == std::string_view::npos) return;
    const char* mark = block + at;
    char name[10] = {};
    const size_t available = size_t(block + kTailBytes - mark);
    std::memcpy(name, mark, available < 9 ? available : 9);
    encoderName = XString(name, false);
}

void clsmpeg123::GuessEncoder() {
    const MpegHeaderFields& h = firstFrame;
    struct Rule {
        bool matches;
        const char16_t* name;
    };
    const Rule rules[] = {
        {(h.original && h.crcPresent) || averageBitrate >= 384000, u"Lame (Guess)"},
        {h.kbps <= 160 && h.channelMode == 0, u"Blade (Guess)"},
        {h.copyright && h.original && !h.crcPresent, u"Xing (Guess)"},
        {h.xing.flags != 0 && h.original, u"Xing (Guess)"},
        {h.layerBits == 2, u"QDesign (Guess)"},
        {h.channelMode == 2 && h.crcPresent, u"Shine (Guess)"},
    };
    encoderName = u"FHG (Guess)";
    for (const Rule& r : rules)
        if (r.matches) {
            encoderName = r.name;
            break;
        }
    // Layer I is not guessed.
    if (h.layerBits == 3) encoderName = u"";
}

uint32_t clsmpeg123::ReadSource(uint8_t* buffer, uint32_t n) {
    if (n == 0) return 0;
    uint32_t got = source->Read(buffer, n);
    if (got == 0) inputEnd = 1;
    bytesRead += got;
    return got;
}

void clsmpeg123::TopUpInputBuffer() {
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

bool clsmpeg123::FeedDataInMPG123(bool analyse) {
    if (inputEnd) return true;
    if (input.Size() < kChunkBytes && !input.Resize(kChunkBytes, false, false, 0)) {
        LogError(u"Error allocating memory.", &log, kFeed);
        return false;
    }
    input.SetLength(0);
    TopUpInputBuffer();
    if (input.Length() == 0) {
        inputEnd = 1;
        if (sourceSize <= bytesRead || source->IsAtEnd()) return true;
        // The stream's own reason first (a refused resume, a break it cannot resume).
        if (!source->StreamFailure().IsEmpty()) LogError(source->StreamFailure().Data(), &log, kFeed);
        LogError(u"Error reading from file.", &log, kFeed);
        return false;
    }
    if (analyse) AnalyseStreamStart();
    return FeedData(input.Data(), uint32_t(input.Length()));
}

void clsmpeg123::ApplyNewFormat() {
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

bool clsmpeg123::DecodeError() {
    LogError(u"Error decoding mp3 data stream, is corrupt?", &log, nullptr);
    // The stream ends once the samples decoded before the error are handed out.
    inputEnd = 1;
    decodeFailed = 1;
    return false;
}

bool clsmpeg123::FeedData(const uint8_t* data, uint32_t size) {
    if (!handle) return false;
    return mpg123_feed(handle, data, size) == MPG123_ERR ? DecodeError() : true;
}

clsmpeg123::FrameResult clsmpeg123::DecodeNextFrame() {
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
            const uint64_t sampleFrameBytes = uint64_t(outputFormat.Current()->nChannels) * 4;
            const uint64_t drop = std::min<uint64_t>(bytes, uint64_t(framesToDrop) * sampleFrameBytes);
            framesToDrop -= int64_t(drop / (sampleFrameBytes ? sampleFrameBytes : 1));
            if (drop == bytes) continue;
            frameAudio = audio;
            frameBytes = bytes;
            frameTaken = drop;
            outputBytes += int64_t(outputFormat.Current()->wBitsPerSample / 8 * (bytes - drop) / 4);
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

int64_t clsmpeg123::PendingOutputBytes() const {
    return int64_t(PendingFloatBytes()) * outputFormat.Current()->wBitsPerSample / 8 / 4;
}

void clsmpeg123::TakeSamples(uint64_t bytes) {
    frameTaken += bytes;
    if (frameTaken >= frameBytes) DropSamples();
}

void clsmpeg123::DropSamples() {
    frameAudio = nullptr;
    frameBytes = 0;
    frameTaken = 0;
}
