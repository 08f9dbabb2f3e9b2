// clsmpeg123::FeedData: pushed bytes (feed mode) are looked at as a file's first bytes are: leading
// ID3v2 tags passed over, another format's signature refused, and nothing given to libmpg123
// before a first frame is confirmed; from then on the bytes go to libmpg123 as they come.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "codec/mpeg/frame_search.h"
#include "codec/mpeg/mpeg_stream.h"
#include "codec/mpeg/stream_signature.h"
#include "common/byte_reader.h"
#include "common/log.h"
#include "tags/tag_boundaries.h"

namespace {

constexpr const char* kFeed = "clsmpeg123::DecodeFedData";
// Pushed bytes searched for a first frame before they are refused: about as far as the search of
// a file reaches.
constexpr uint64_t kPushedSearchBytes = 2 * Mpg123Pump::kChunkBytes;

// Whether the run of frames from first stops inside the bytes at something other than a trailing
// tag: what follows (an ID3v2 tag, junk, another stream) may yet make it give way, so more bytes
// are awaited before it is taken.
bool RunStopsEarly(const uint8_t* bytes, uint32_t length, const HeaderHit& first, uint32_t maxGap) {
    const FrameRun run = WalkFrameRun(bytes, length, uint32_t(first.index), maxGap, UINT32_MAX);
    if (run.reachesEnd) return false;
    const std::string_view rest(reinterpret_cast<const char*>(bytes) + run.end, size_t(length - run.end));
    for (const std::string_view tag : {"TAG", "APETAGEX", "LYRICSBEGIN"})
        if (rest.substr(0, tag.size()) == tag.substr(0, rest.size())) return false;
    return true;
}

}  // namespace

bool clsmpeg123::FeedData(const uint8_t* data, uint32_t size) {
    if (pushedState == PushedState::kFeeding) return pump.FeedData(data, size);
    if (pushedState == PushedState::kRefused) return false;
    // The rest of a leading tag goes as it comes.
    const uint32_t tag = pushedTagLeft < size ? uint32_t(pushedTagLeft) : size;
    pushedTagLeft -= tag;
    data += tag;
    size -= tag;
    const uint64_t held = pushedStart.Length();
    if (!pushedStart.Resize(held + size, true, false, Mpg123Pump::kChunkBytes)) {
        LogError(u"Error allocating memory.", &log, kFeed);
        return false;
    }
    if (size) std::memcpy(pushedStart.Data() + held, data, size);
    pushedStart.SetLength(held + size);
    return LookAtPushedBytes();
}

bool clsmpeg123::LookAtPushedBytes() {
    // Every leading ID3v2 tag in a row.
    for (;;) {
        ByteReader front(pushedStart.Data(), pushedStart.Length());
        Id3v2Header header;
        if (!ReadId3v2Header(front, header, Id3v2Versions::kAnyForBounds)) break;
        const uint64_t tag = header.TotalSize(), held = pushedStart.Length();
        if (tag >= held) {
            pushedTagLeft = tag - held;
            pushedStart.SetLength(0);
            return true;
        }
        std::memmove(pushedStart.Data(), pushedStart.Data() + tag, size_t(held - tag));
        pushedStart.SetLength(held - tag);
    }
    const uint8_t* bytes = pushedStart.Data();
    const uint32_t length = uint32_t(pushedStart.Length());
    const StreamSignature signature = ReadStreamSignature(bytes, length);
    if (signature.kind == SignatureKind::kOtherFormat) return RefusePushedBytes(NotMpegAudioMessage(signature).Data());
    const FrameRunRule& pastJunk = signature.framed ? kRunInFramedContainer : kRunPastJunk;
    const HeaderHit first = FindConfirmedStart(bytes, length, true, false, pastJunk, nullptr);
    if (!first.Found() || RunStopsEarly(bytes, length, first, pastJunk.maxGap)) {
        if (length < kPushedSearchBytes) return true;
        if (!first.Found()) return RefusePushedBytes(u"Error valid mp3 frame not found.");
    }
    pushedState = PushedState::kFeeding;
    const bool fed = pump.FeedData(bytes + first.index, length - uint32_t(first.index));
    pushedStart.Free();
    return fed;
}

bool clsmpeg123::RefusePushedBytes(const char16_t* line) {
    LogError(line, &log, kFeed);
    pushedState = PushedState::kRefused;
    pushedStart.Free();
    return false;
}
