// clDecoder: opening a stream (file, URL or feed mode), handing out PCM blocks, seeking, closing.
#include <cstring>

#include "codec/audio_properties.h"
#include "codec/decoder.h"
#include "codec/mpeg/gapless.h"
#include "codec/playlist_url.h"
#include "common/log.h"
#include "common/registry.h"
#include "common/xoptions.h"

namespace {

constexpr const char16_t* kCodecOptions = u"Software\\Brennowick\\Sonvaltrix\\CodecOptions";
constexpr const char* kOpen = "clDecoder::Open";
constexpr uint32_t kMinimumBlockBytes = 32768;

struct DecodeTo {
    uint32_t outputFormat;
    bool dither;
};

// "Mp3DecodeTo": 16, 24, 32-bit PCM, float, then dithered 16 and 24 bit; anything else is 16 bit.
DecodeTo MapDecodeTo(uint32_t value) {
    constexpr DecodeTo kTable[] = {
        {kOutput16, false}, {kOutput24, false}, {kOutput32, false},
        {kOutputFloat, false}, {kOutput16, true}, {kOutput24, true},
    };
    return value < sizeof kTable / sizeof kTable[0] ? kTable[value] : kTable[0];
}

uint32_t ReadCodecOption(const char16_t* name) { return RegReadDwordSetting(kCodecOptions, name, 0); }

// Half a second of output in whole sample frames, at least 32768 bytes rounded down likewise.
uint32_t BlockBytes(const WAVEFORMATEX& f) {
    const uint32_t align = f.nBlockAlign ? f.nBlockAlign : 1;
    uint32_t size = uint32_t(uint64_t(f.nAvgBytesPerSec) * 500 / 1000);
    size -= size % align;
    if (size < kMinimumBlockBytes) size = kMinimumBlockBytes - kMinimumBlockBytes % align;
    return size;
}

}  // namespace

int32_t clDecoder::Open(OpenParams* params) {
    feedMode = 0;
    TraceScope trace(&log, kOpen);
    // Nothing of an earlier stream may be decoded through a new Open that does not set one up.
    stream.Reset();
    block.Reset();

    XString dither;
    const uint32_t outputFormat = ChooseOutputFormat(dither);
    if (params->flags & OPEN_FEED) {
        feedMode = 1;
        const uint32_t errors = ReadCodecOption(u"Mp3DecodeErrors");
        return stream.Init(nullptr, &log, outputFormat, errors, dither.Data(), true, 0, -1) ? 1 : 0;
    }
    if (!OpenInput(params->path)) return 0;

    const uint32_t flags = params->flags;
    XString summary;  // the tag versions found
    if (!ReadTagsAndStream(flags, outputFormat, dither, summary)) return 0;
    HandOutResults(params, summary);
    if ((flags & OPEN_DECODE) && !AllocateBlock()) return 0;
    trace.Exit();
    return 1;
}

uint32_t clDecoder::ChooseOutputFormat(XString& dither) {
    DecodeTo to = MapDecodeTo(ReadCodecOption(u"Mp3DecodeTo"));
    if (forceFloat) to = {kOutputFloat, false};
    if (to.dither) {
        XOptions options;
        options.Parse(u"-dither=\"0\"");
        dither = options.ToString();
        XString line = u"Using Dither: ";
        line += dither;
        LogTrace(line.Data(), &log, nullptr, true, nullptr);
    }
    return to.outputFormat;
}

bool clDecoder::OpenInput(const char16_t* requested) {
    // A playlist URL is resolved to the stream it names before the path is opened.
    XString path = requested ? requested : u"";
    ResolvePlaylistUrl(path);
    XString line = u"Opening file '";
    line += path;
    line += u"' for read access: ";
    LogTrace(line.Data(), &log, nullptr, false, nullptr);
    if (path.IsEmpty() || !input.Open(path.Data())) {
        // The input's own reason first (a refused URL or answer, an input that is no file on disk).
        const bool tried = !path.IsEmpty();
        if (tried && !input.StreamFailure().IsEmpty()) LogError(input.StreamFailure().Data(), &log, kOpen);
        // Another program holding the file open is a local file's trouble only.
        if (tried && input.IsHttp()) {
            if (input.StreamFailure().IsEmpty()) LogError(u"Error opening the URL.", &log, kOpen);
            return false;
        }
        XString message = u"Error opening file '";
        message += path;
        message += u"'check no other program has it open.";
        LogError(message.Data(), &log, kOpen);
        return false;
    }
    LogTrace(u"Opened", &log, nullptr, true, nullptr);
    return true;
}

bool clDecoder::ReadTagsAndStream(uint32_t flags, uint32_t outputFormat, const XString& dither, XString& summary) {
    // With OPEN_TAGS or OPEN_PROPERTIES the tags are read here, and a local file is moved back
    // to byte 0 for the stream.
    if (flags & (OPEN_TAGS | OPEN_PROPERTIES)) ReadIDTags(&summary);
    if (!(flags & (OPEN_PROPERTIES | OPEN_AUDIOINFO | OPEN_DECODE))) return true;
    const uint32_t errors = ReadCodecOption(u"Mp3DecodeErrors");
    if (!stream.Init(&input, &log, outputFormat, errors, dither.Data(), false, int64_t(rangeStart),
                     int64_t(rangeEnd))) {
        stream.Reset();
        return false;
    }
    // An empty tag list then takes its tags from the leading ID3v2 bytes the stream kept.
    if (tags.Count() == 0 && stream.LeadingTag().Size() != 0)
        ReadIDTagsFromMpeg123DecoderMemory(&summary, &stream.LeadingTag());
    return true;
}

void clDecoder::HandOutResults(OpenParams* params, const XString& summary) {
    const uint32_t flags = params->flags;
    if (flags & OPEN_PROPERTIES) {
        const XByteBuffer* blob = FillAudioProps(summary);
        params->propertyBlob = blob->Data();
        params->propertyBlobSize = uint32_t(blob->Size());
    }
    // After the properties, so ReplayGain values of a LAME header reach the tag blob only; and
    // only from a stream this Open set up, never from an earlier file's header.
    if (flags & (OPEN_PROPERTIES | OPEN_AUDIOINFO | OPEN_DECODE)) AddReplayGainFromLameTag(stream.Analysis(), &tags);

    if (flags & OPEN_TAGS) {
        tagBlob.Free();
        if (tags.Count() != 0) {
            tags.Serialize(&tagBlob);
            params->tagBlob = tagBlob.Data();
            params->tagBlobSize = uint32_t(tagBlob.Size());
        }
    }
    if (flags & (OPEN_AUDIOINFO | OPEN_DECODE)) FillAudioInfo(&params->audioInfo);
}

bool clDecoder::AllocateBlock() {
    LogTrace(u"Creating Decode Buffer: ", &log, nullptr, false, nullptr);
    block.Allocate(BlockBytes(stream.Format()));
    if (!block.data) {
        LogError(u"Error allocating memory.", &log, kOpen);
        return false;
    }
    LogTrace(u"Created", &log, nullptr, true, nullptr);
    return true;
}

int32_t clDecoder::FillAudioInfo(AudioInfo* info) {
    TraceScope trace(&log, "clDecoder::FillAudioInfo");
    std::memcpy(info->format.bytes, &stream.Format(), sizeof(WAVEFORMATEX));
    info->bitrate = uint32_t(stream.AverageBitrate());
    info->lengthMs = uint64_t(stream.LengthMs());
    info->dataBytes = uint64_t(stream.DataBytes());
    XString line = u"Uncompressed WFX (sent to Sonvaltrix): ";
    line += stream.WaveFormat().ToString();
    LogTrace(line.Data(), &log, nullptr, true, nullptr);
    line = u"Audio Length: ";
    line += XString::FromInt64(int64_t(info->lengthMs));
    line += u" mili-seconds  ";
    line += XString::FromInt64(int64_t(info->dataBytes));
    line += u" bytes  ";
    line += XString::FromInt64(int64_t(info->bitrate / 1000));
    line += u" kbps";
    LogTrace(line.Data(), &log, nullptr, true, nullptr);
    trace.Exit();
    return 1;
}

int32_t clDecoder::DecodeBlock(DecodeBlockData* d) {
    // Without a stream set up by a successful Open there is nothing to decode from.
    if (!d || !stream.HasDecoder() || (!feedMode && !block.data)) return 0;
    const WAVEFORMATEX& f = stream.Format();
    const int64_t avg = f.nAvgBytesPerSec ? f.nAvgBytesPerSec : 1;
    const int64_t trimmed = stream.DeliveredFrames() - stream.StartTrim();
    d->positionMs = trimmed > 0 ? MulDiv(trimmed, 1000, f.nSamplesPerSec) : 0;
    block.filled = 0;

    uint32_t written = 0, meanBitrate = 0;
    if (feedMode) {
        if (d->data && d->bytes) {
            if (!stream.FeedData(d->data, d->bytes)) return 0;
            if (!stream.FillMp3Buffer(nullptr, 0, &written, &meanBitrate, &block)) return 0;
        }
    } else {
        if (!stream.FillMp3Buffer(block.data + block.offset, block.capacity, &written, &meanBitrate, nullptr))
            return 0;
        block.filled = written < block.capacity ? written : block.capacity;
    }
    d->data = block.data ? block.data + block.offset : nullptr;
    d->bytes = block.filled;
    std::memcpy(d->format.bytes, &f, sizeof(WAVEFORMATEX));
    d->bitrate = meanBitrate ? meanBitrate : uint32_t(stream.AverageBitrate());
    d->durationMs = uint64_t(MulDiv(d->bytes, 1000, avg));
    d->finished = stream.Finished() ? 1 : 0;
    return 1;
}

int32_t clDecoder::SetPosition(uint64_t position) {
    if (feedMode) return 0;
    TraceScope trace(&log, "clDecoder::SetPosition");
    const bool moved = stream.Seek(position);
    trace.Exit();
    return moved ? 1 : 0;
}

int32_t clDecoder::Close() {
    TraceScope trace(&log, "clDecoder::Close");
    input.Close();
    trace.Exit();
    return 1;
}
