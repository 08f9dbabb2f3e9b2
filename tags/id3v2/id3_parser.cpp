// Parses ID3v2.2, 2.3 and 2.4 tags from a stream into the tag model.
#include <cstring>
#include <stdexcept>

#include "tags/id3v2/id3_streams.h"
#include "tags/id3v2/id3_tag.h"
#include "tags/tag_boundaries.h"

namespace id3parser {
namespace {

// Tag header flags (byte 5).
constexpr uint8_t kTagUnsync = 0x80;     // v2.2/2.3: the whole tag is unsynchronised
constexpr uint8_t kTagExtended = 0x40;   // v2.3/2.4: an extended header follows

// v2.3 format flags (second flag byte).
constexpr uint8_t k23Compressed = 0x80;
constexpr uint8_t k23Encrypted = 0x40;
constexpr uint8_t k23Grouped = 0x20;

// v2.4 status flags (first flag byte) and format flags (second).
constexpr uint8_t k24StatusSkip = 0x70;  // tag alter, file alter preservation, read only
constexpr uint8_t k24Grouped = 0x40;
constexpr uint8_t k24Compressed = 0x08;
constexpr uint8_t k24Encrypted = 0x04;
constexpr uint8_t k24Unsync = 0x02;
constexpr uint8_t k24DataLength = 0x01;

constexpr uint64_t kFirstUnsyncChunk = 256;

struct idMapping {
    char v22[4];
    uint32_t id;
};

constexpr idMapping kV22Ids[] = {
    {"TT1", frameId("TIT1")}, {"TT2", frameId("TIT2")}, {"TT3", frameId("TIT3")},
    {"TP1", frameId("TPE1")}, {"TP2", frameId("TPE2")}, {"TP3", frameId("TPE3")},
    {"TP4", frameId("TPE4")}, {"TCM", frameId("TCOM")}, {"TXT", frameId("TEXT")},
    {"TLA", frameId("TLAN")}, {"TCO", frameId("TCON")}, {"TAL", frameId("TALB")},
    {"TRK", frameId("TRCK")}, {"TRC", frameId("TSRC")}, {"TYE", frameId("TYER")},
    {"TBP", frameId("TBPM")}, {"TCR", frameId("TCOP")}, {"TPB", frameId("TPUB")},
    {"TEN", frameId("TENC")}, {"TSS", frameId("TSSE")}, {"TOA", frameId("TOPE")},
    {"TXX", frameId("TXXX")}, {"TPA", frameId("TPOS")}, {"WAF", frameId("WOAF")},
    {"WAR", frameId("WOAR")}, {"WAS", frameId("WOAS")}, {"WCP", frameId("WCOP")},
    {"WCM", frameId("WCOM")}, {"WPB", frameId("WPUB")}, {"WXX", frameId("WXXX")},
    {"COM", frameId("COMM")}, {"PIC", frameId("APIC")},
};

// The four-character ID of a v2.2 ID, 0 when it has none.
uint32_t mapV22Id(const uint8_t* id) {
    for (const auto& m : kV22Ids)
        if (std::memcmp(m.v22, id, 3) == 0) return m.id;
    return 0;
}

uint32_t be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Reads a frame ID with the plain read: false at the end of the data, or where padding
// (a first ID byte of 0) begins.
bool readFrameId(streamIn& in, uint8_t* id, uint64_t length) {
    return in.read(id, length) == length && id[0] != 0;
}

// A size read from the data is refused before anything is sized by it: beyond the frame
// limit, or beyond what the tag still holds.
void checkFrameSize(const streamIn& in, uint64_t size) {
    if (size >= kFrameSizeLimit || size > in.available()) throw parseError();
}

std::vector<uint8_t> readBody(streamIn& in, uint64_t size) {
    std::vector<uint8_t> body(size);
    in.readExact(body.data(), size);
    return body;
}

// An unsynchronised v2.4 body: its decoded length is unknown, so it grows in doubling chunks.
std::vector<uint8_t> readUnsyncBody(streamIn& in, uint64_t size) {
    streamLimited limited(in, size);
    streamFixSync fix(limited);
    std::vector<uint8_t> body;
    uint64_t chunk = kFirstUnsyncChunk;
    for (;;) {
        size_t old = body.size();
        body.resize(old + chunk);
        uint64_t got = fix.read(body.data() + old, chunk);
        if (got < chunk) {
            body.resize(old + got);
            return body;
        }
        if (chunk > UINT64_MAX / 2) throw std::overflow_error("overflow");
        chunk *= 2;
    }
}

void skipExtendedHeader23(streamIn& in) {
    uint32_t size = readU32BE(in);
    in.skipExact(size);
}

void skipExtendedHeader24(streamIn& in) {
    uint32_t size = readSyncsafe(in);  // counts its own four bytes
    if (size < 6) throw parseError();
    in.skipExact(size - 4);
}

}  // namespace

frame& tag::addFrame(uint32_t id) {
    frames.push_back(frame{id, {}});
    return frames.back();
}

bool parseCallback::wantFrame(uint32_t) { return true; }

uint32_t readU32BE(streamIn& in) {
    uint8_t b[4];
    in.readExact(b, 4);
    return be32(b);
}

uint32_t readSyncsafe(streamIn& in) {
    uint8_t b[4];
    in.readExact(b, 4);
    if ((b[0] | b[1] | b[2] | b[3]) & 0x80) throw parseError();
    return uint32_t(b[0]) << 21 | uint32_t(b[1]) << 14 | uint32_t(b[2]) << 7 | b[3];
}

void writeSyncsafe(streamOut& out, uint32_t value) {
    if (value >= 0x10000000) throw writeError();
    const uint8_t b[4] = {uint8_t(value >> 21 & 0x7F), uint8_t(value >> 14 & 0x7F),
                          uint8_t(value >> 7 & 0x7F), uint8_t(value & 0x7F)};
    for (uint8_t byte : b) out.write(&byte, 1);
}

std::string imageFormatToMime(const uint8_t* format) {
    static constexpr struct {
        char format[4];
        const char* mime;
    } kFormats[] = {{"PNG", "image/png"}, {"JPG", "image/jpeg"}, {"GIF", "image/gif"}};
    for (const auto& f : kFormats)
        if (std::memcmp(f.format, format, 3) == 0) return f.mime;
    return "image/x-unknown";
}

// PIC: encoding, image format (3 characters), type, description, data.
// APIC: encoding, MIME text, 0, type, description, data.
void convertPICtoAPIC(std::vector<uint8_t>& body) {
    if (body.empty() || body[0] > 1 || body.size() < 4) throw parseError();
    std::string mime = imageFormatToMime(&body[1]);
    std::vector<uint8_t> out;
    out.reserve(body.size() + mime.size() - 2);
    out.push_back(body[0]);
    out.insert(out.end(), mime.begin(), mime.end());
    out.push_back(0);
    out.insert(out.end(), body.begin() + 4, body.end());
    body.swap(out);
}

uint64_t countUtf16Strings(const uint8_t* bytes, uint64_t byteLength) {
    if (byteLength < 2) return 0;
    uint64_t units = byteLength / 2, count = 0;
    for (uint64_t i = 0; i < units; ++i) {
        if (bytes[2 * i] != 0 || bytes[2 * i + 1] != 0) continue;
        if (++count > 1024) throw parseError();
    }
    const uint8_t* last = bytes + 2 * (units - 1);
    if (last[0] != 0 || last[1] != 0) ++count;
    return count;
}

void parseFrames22(tag& t, streamIn& in, parseCallback& callback) {
    for (;;) {
        uint8_t header[6];
        if (!readFrameId(in, header, 3)) return;
        in.readExact(header + 3, 3);
        uint64_t size = uint32_t(header[3]) << 16 | uint32_t(header[4]) << 8 | header[5];
        checkFrameSize(in, size);
        if (size == 0) continue;
        uint32_t id = mapV22Id(header);
        if (id == 0 && !callback.wantFrame(0)) {
            in.skipExact(size);
            continue;
        }
        std::vector<uint8_t> body = readBody(in, size);
        if (id == frameId("APIC")) convertPICtoAPIC(body);
        t.addFrame(id).body = std::move(body);
    }
}

void parseFrames23(tag& t, streamIn& in, parseCallback& callback) {
    for (;;) {
        uint8_t header[10];
        if (!readFrameId(in, header, 4)) return;
        in.readExact(header + 4, 6);
        uint32_t id = be32(header);
        uint64_t size = be32(header + 4);
        uint8_t format = header[9];
        checkFrameSize(in, size);
        if (size == 0) continue;
        if ((format & (k23Encrypted | k23Grouped)) || !callback.wantFrame(id)) {
            in.skipExact(size);
            continue;
        }
        if (format & k23Compressed) {
            // Never decompressed: the frame alone is dropped, the tag stays readable.
            if (size < 4) throw parseError();
            in.skipExact(size);
            continue;
        }
        t.addFrame(id).body = readBody(in, size);
    }
}

void parseFrames24(tag& t, streamIn& in, parseCallback& callback) {
    for (;;) {
        uint8_t id[4];
        if (!readFrameId(in, id, 4)) return;
        uint64_t size = readSyncsafe(in);
        uint8_t flags[2];
        in.readExact(flags, 2);
        const uint8_t status = flags[0], format = flags[1];
        checkFrameSize(in, size);
        if (size == 0) continue;
        if ((status & k24StatusSkip) || (format & (k24Grouped | k24Encrypted)) ||
            !callback.wantFrame(be32(id))) {
            in.skipExact(size);
            continue;
        }
        if (format & k24DataLength) {
            if (size < 4) throw parseError();
            in.skipExact(4);  // the decoded length is not needed
            size -= 4;
        }
        std::vector<uint8_t> body = (format & k24Unsync) ? readUnsyncBody(in, size) : readBody(in, size);
        if (format & k24Compressed) throw parseError();
        t.addFrame(be32(id)).body = std::move(body);
    }
}

void parse(tag& t, streamIn& in, parseCallback& callback) {
    t.clearFrames();
    t.version = 0;
    uint8_t bytes[kId3v2HeaderSize];
    in.readExact(bytes, kId3v2HeaderSize);
    ByteReader headerBytes(bytes, kId3v2HeaderSize);
    Id3v2Header header;
    if (!ReadId3v2Header(headerBytes, header, Id3v2Versions::kKnownForParsing)) throw parseError();
    const int major = header.major;
    const uint8_t flags = header.flags;
    const uint32_t size = header.size;

    streamLimited limited(in, size);
    streamFixSync fixSync(limited);
    const bool wholeTagUnsync = major < 4 && (flags & kTagUnsync);
    streamIn& body = wholeTagUnsync ? static_cast<streamIn&>(fixSync) : limited;

    if (major == 3 && (flags & kTagExtended)) skipExtendedHeader23(body);
    if (major == 4 && (flags & kTagExtended)) skipExtendedHeader24(limited);

    if (major == 2)
        parseFrames22(t, body, callback);
    else if (major == 3)
        parseFrames23(t, body, callback);
    else
        parseFrames24(t, body, callback);
    t.version = major;
}

}  // namespace id3parser
