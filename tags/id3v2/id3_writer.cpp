// Renders ID3v2.3 and 2.4 tags; the v2.3 downgrade; picture and MCDI frames.
#include "tags/id3v2/id3_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tags/id3v2/id3_text.h"

namespace id3parser {
namespace {

constexpr uint64_t kHeaderSize = 10;
constexpr uint64_t kPaddingCapBeyondOldSpace = 2048;
constexpr uint8_t kTagUnsync = 0x80;
constexpr uint8_t k24Unsync = 0x02;
constexpr uint8_t k24UnsyncWithDataLength = 0x03;  // unsynchronisation | data length indicator
constexpr uint8_t kPictureTypeCount = 21;
constexpr uint8_t kFrontCover = 3;

void writeId(const frame& f, streamOut& out) {
    const uint8_t id[4] = {uint8_t(f.id >> 24), uint8_t(f.id >> 16), uint8_t(f.id >> 8), uint8_t(f.id)};
    out.write(id, 4);
}

// The reader refuses frames of kFrameSizeLimit or more, so the writer must never make one.
void checkWritableSize(uint64_t storedSize) {
    if (storedSize >= kFrameSizeLimit) throw writeError();
}

// A first ID byte of 0 reads back as the start of padding: that frame and every frame after
// it would be lost, so such a frame is refused rather than written.
void checkWritableId(const frame& f) {
    if ((f.id >> 24) == 0) throw writeError();
}

void writeFrame23(const frame& f, streamOut& out) {
    checkWritableId(f);
    checkWritableSize(f.body.size());
    writeId(f, out);
    const uint32_t n = uint32_t(f.body.size());
    const bool asStored = f.storedVersion == 3;
    const uint8_t sizeAndFlags[6] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n),
                                     uint8_t(asStored ? f.storedFlags[0] : 0), uint8_t(asStored ? f.storedFlags[1] : 0)};
    out.write(sizeAndFlags, 6);
    out.write(f.body.data(), f.body.size());
}

// A 0x00 after every 0xFF that is followed by 0xE0 or more or by 0x00, and after a final 0xFF.
std::vector<uint8_t> unsynchronise(const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out;
    out.reserve(body.size() + body.size() / 16 + 1);
    for (size_t i = 0; i < body.size(); ++i) {
        out.push_back(body[i]);
        if (body[i] == 0xFF && (i + 1 == body.size() || body[i + 1] >= 0xE0 || body[i + 1] == 0x00))
            out.push_back(0x00);
    }
    return out;
}

uint64_t paddingFor(uint64_t need, uint64_t available, uint64_t maxPadding) {
    if (need > available || available - need > maxPadding)
        return std::min(maxPadding, kPaddingCapBeyondOldSpace);
    return available - need;  // the new tag fills the old one's space exactly
}

void writeZeros(streamOut& out, uint64_t n) {
    static const uint8_t kZeros[256] = {};
    while (n > 0) {
        uint64_t piece = std::min<uint64_t>(n, sizeof kZeros);
        out.write(kZeros, piece);
        n -= piece;
    }
}

// Offset of the first 0 byte at or after from; length when there is none.
size_t findZero(const uint8_t* body, size_t length, size_t from) {
    if (from >= length) return length;
    const void* zero = std::memchr(body + from, 0, length - from);
    return zero ? size_t(static_cast<const uint8_t*>(zero) - body) : length;
}

// Offset just past the description's terminator, which starts at from.
size_t pictureDescriptionEnd(const uint8_t* body, size_t length, size_t from) {
    const uint8_t encoding = body[0];
    if (encoding > kEncodingUtf8) throw parseError();
    if (encoding == kEncodingUtf16 || encoding == kEncodingUtf16BE) {
        for (size_t p = from; p < length; p += 2) {
            if (length - p < 2) break;  // a byte without its partner
            if (body[p] == 0 && body[p + 1] == 0) return p + 2;
        }
        throw parseError();
    }
    size_t zero = findZero(body, length, from);
    if (zero == length) throw parseError();
    return zero + 1;
}

}  // namespace

bool needsUnsync(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (bytes[i] == 0xFF && (i + 1 == length || bytes[i + 1] >= 0xE0)) return true;
    return false;
}

bool writeFrame24(const frame& f, streamOut& out) {
    checkWritableId(f);
    // A frame read from a v2.4 tag goes back as it was stored, its own flags saying how.
    if (f.storedVersion == 4) {
        const std::vector<uint8_t>& stored = f.storedBytes();
        checkWritableSize(stored.size());
        writeId(f, out);
        writeSyncsafe(out, uint32_t(stored.size()));
        out.write(f.storedFlags, 2);
        out.write(stored.data(), stored.size());
        return (f.storedFlags[1] & k24Unsync) != 0;
    }
    if (!needsUnsync(f.body.data(), f.body.size())) {
        checkWritableSize(f.body.size());
        writeId(f, out);
        writeSyncsafe(out, uint32_t(f.body.size()));
        const uint8_t flags[2] = {0, 0};
        out.write(flags, 2);
        out.write(f.body.data(), f.body.size());
        return false;
    }
    std::vector<uint8_t> copy = unsynchronise(f.body);
    checkWritableSize(copy.size() + 4);
    writeId(f, out);
    writeSyncsafe(out, uint32_t(copy.size() + 4));
    const uint8_t flags[2] = {0, k24UnsyncWithDataLength};
    out.write(flags, 2);
    writeSyncsafe(out, uint32_t(f.body.size()));
    out.write(copy.data(), copy.size());
    return true;
}

void write(const tag& t, streamOut& out, uint64_t available, uint64_t maxPadding, uint64_t granularity) {
    if (t.version != 3 && t.version != 4) throw writeError();
    if (granularity == 0) granularity = 1;

    streamOutBuffer frames;
    bool allUnsync = !t.frames.empty();
    for (const frame& f : t.frames) {
        if (t.version == 3)
            writeFrame23(f, frames);
        else if (!writeFrame24(f, frames))
            allUnsync = false;
    }

    // Every size is settled before the first byte goes out.
    const uint64_t need = frames.data.size() + kHeaderSize;
    uint64_t pad = paddingFor(need, available, maxPadding);
    uint64_t total = need + pad;
    if (uint64_t rest = total % granularity) {
        uint64_t extra = granularity - rest;
        if (extra > UINT64_MAX - total) throw std::overflow_error("overflow");
        total += extra;
        pad += extra;
    }
    if (total > UINT32_MAX) throw std::overflow_error("overflow");
    if (total - kHeaderSize >= 0x10000000) throw writeError();

    const uint8_t header[6] = {'I', 'D', '3', uint8_t(t.version), 0,
                               uint8_t(t.version == 4 && allUnsync ? kTagUnsync : 0)};
    out.write(header, 6);
    writeSyncsafe(out, uint32_t(total - kHeaderSize));
    out.write(frames.data.data(), frames.data.size());
    writeZeros(out, pad);
}

void downgradeText23(frame& f) {
    const bool commOrUslt = f.id == frameId("COMM") || f.id == frameId("USLT");
    if (f.body.size() < (commOrUslt ? 4u : 1u)) throw parseError();
    const uint8_t encoding = f.body[0];
    if (encoding > kEncodingUtf8) throw parseError();
    if (encoding == kEncodingAnsi || encoding == kEncodingUtf16) return;

    const uint64_t count = stringCount(f);
    if (count == 0) throw parseError();
    frame rebuilt{f.id, {}};
    stringCursor cursor;
    std::string text;
    getString(f, false, text, 0, cursor);
    setText(rebuilt, text, kEncodingUtf16);
    for (uint64_t i = 1; i < count; ++i) {
        getString(f, false, text, i, cursor);
        appendText(rebuilt, text);
    }
    if (commOrUslt) std::copy(f.body.begin() + 1, f.body.begin() + 4, rebuilt.body.begin() + 1);
    f.body = std::move(rebuilt.body);
}

// A v2.2 frame reaches v2.3 under its equivalent ID with the same layout (PIC and LNK were
// converted on reading); text is re-encoded where v2.3 lacks the encoding.
bool keepFor23(frame& f) {
    if (f.id == 0 || f.opaque) return false;
    const bool text = (f.id >> 24) == 'T' || f.id == frameId("COMM") || f.id == frameId("USLT");
    if (!text) return true;
    try {
        downgradeText23(f);
    } catch (const parseError&) {
        return false;
    }
    return true;
}

void convertTo23(tag& t) {
    std::vector<frame> kept;
    for (frame& f : t.frames)
        if (keepFor23(f)) kept.push_back(std::move(f));
    t.frames = std::move(kept);
}

void parsePicture(const uint8_t* body, size_t length, uint8_t& type, const uint8_t*& data,
                  size_t& dataLength) {
    if (length <= 1) throw parseError();
    const size_t mimeEnd = findZero(body, length, 1);
    if (mimeEnd + 1 >= length) throw parseError();  // no MIME terminator, or no type byte
    const uint8_t storedType = body[mimeEnd + 1];
    const size_t end = pictureDescriptionEnd(body, length, mimeEnd + 2);
    if (end >= length) throw parseError();  // a picture needs at least one byte
    type = storedType >= kPictureTypeCount ? 0 : storedType;
    data = body + end;
    dataLength = length - end;
}

uint8_t pictureType(const frame& f) {
    if (f.id != frameId("APIC")) return 0;
    try {
        uint8_t type;
        const uint8_t* data;
        size_t dataLength;
        parsePicture(f.body.data(), f.body.size(), type, data, dataLength);
        return type;
    } catch (const parseError&) {
        return 0;
    }
}

void parsePictureDescription(std::string& out, const uint8_t* body, size_t length) {
    if (length == 0) throw parseError();
    const size_t mimeEnd = findZero(body, length, 1);
    if (mimeEnd >= length) throw parseError();
    const size_t start = mimeEnd + 2;  // behind the type byte
    if (start >= length) throw parseError();
    decodeText(out, body[0], body + start, length - start, false);
}

std::string pictureDescription(const frame& f) {
    if (f.id != frameId("APIC")) throw parseError();
    std::string out;
    parsePictureDescription(out, f.body.data(), f.body.size());
    return out;
}

void makePicture(frame& f, uint8_t type, const std::string& mime, const std::string& description,
                 const uint8_t* data, size_t length) {
    const std::string ansi = utf8ToAnsi(description);
    f.id = frameId("APIC");
    f.body.assign(1, kEncodingAnsi);
    f.body.insert(f.body.end(), mime.begin(), mime.end());
    f.body.push_back(0);
    f.body.push_back(type);
    f.body.insert(f.body.end(), ansi.begin(), ansi.end());
    f.body.push_back(0);
    f.body.insert(f.body.end(), data, data + length);
}

size_t removeMCDI(tag& t) {
    return std::erase_if(t.frames, [](const frame& f) { return f.id == frameId("MCDI"); });
}

void movePicturesLast(tag& t) {
    auto notPicture = [](const frame& f) { return f.id != frameId("APIC"); };
    auto rest = std::stable_partition(t.frames.begin(), t.frames.end(), notPicture);
    std::stable_partition(rest, t.frames.end(), [](const frame& f) { return pictureType(f) == kFrontCover; });
}

}  // namespace id3parser
