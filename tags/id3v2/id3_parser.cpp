// Parses ID3v2.2, 2.3 and 2.4 tags from a stream into the tag model.
#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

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

// The v2.2 IDs and their v2.3 equivalents (the iTunes sort, compilation, grouping and movement
// frames among them); CRM, an encrypted meta frame, and unknown IDs have none.
constexpr idMapping kV22Ids[] = {
    {"BUF", frameId("RBUF")}, {"CNT", frameId("PCNT")}, {"COM", frameId("COMM")}, {"CRA", frameId("AENC")},
    {"ETC", frameId("ETCO")}, {"EQU", frameId("EQUA")}, {"GEO", frameId("GEOB")}, {"GP1", frameId("GRP1")},
    {"IPL", frameId("IPLS")}, {"LNK", frameId("LINK")}, {"MCI", frameId("MCDI")}, {"MLL", frameId("MLLT")},
    {"MVI", frameId("MVIN")}, {"MVN", frameId("MVNM")}, {"PIC", frameId("APIC")}, {"POP", frameId("POPM")},
    {"REV", frameId("RVRB")}, {"RVA", frameId("RVAD")}, {"SLT", frameId("SYLT")}, {"STC", frameId("SYTC")},
    {"TAL", frameId("TALB")}, {"TBP", frameId("TBPM")}, {"TCM", frameId("TCOM")}, {"TCO", frameId("TCON")},
    {"TCP", frameId("TCMP")}, {"TCR", frameId("TCOP")}, {"TDA", frameId("TDAT")}, {"TDY", frameId("TDLY")},
    {"TEN", frameId("TENC")}, {"TFT", frameId("TFLT")}, {"TIM", frameId("TIME")}, {"TKE", frameId("TKEY")},
    {"TLA", frameId("TLAN")}, {"TLE", frameId("TLEN")}, {"TMT", frameId("TMED")}, {"TOA", frameId("TOPE")},
    {"TOF", frameId("TOFN")}, {"TOL", frameId("TOLY")}, {"TOR", frameId("TORY")}, {"TOT", frameId("TOAL")},
    {"TP1", frameId("TPE1")}, {"TP2", frameId("TPE2")}, {"TP3", frameId("TPE3")}, {"TP4", frameId("TPE4")},
    {"TPA", frameId("TPOS")}, {"TPB", frameId("TPUB")}, {"TRC", frameId("TSRC")}, {"TRD", frameId("TRDA")},
    {"TRK", frameId("TRCK")}, {"TS2", frameId("TSO2")}, {"TSA", frameId("TSOA")}, {"TSC", frameId("TSOC")},
    {"TSI", frameId("TSIZ")}, {"TSP", frameId("TSOP")}, {"TSS", frameId("TSSE")}, {"TST", frameId("TSOT")},
    {"TT1", frameId("TIT1")}, {"TT2", frameId("TIT2")}, {"TT3", frameId("TIT3")}, {"TXT", frameId("TEXT")},
    {"TXX", frameId("TXXX")}, {"TYE", frameId("TYER")}, {"UFI", frameId("UFID")}, {"ULT", frameId("USLT")},
    {"WAF", frameId("WOAF")}, {"WAR", frameId("WOAR")}, {"WAS", frameId("WOAS")}, {"WCM", frameId("WCOM")},
    {"WCP", frameId("WCOP")}, {"WPB", frameId("WPUB")}, {"WXX", frameId("WXXX")},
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

// The extended header's size bytes have been read; the rest of it is passed over unread.
void skipExtendedHeader23(streamIn& in, const uint8_t* sizeBytes) { in.skipExact(be32(sizeBytes)); }

void skipExtendedHeader24(streamIn& in, const uint8_t* sizeBytes) {
    if ((sizeBytes[0] | sizeBytes[1] | sizeBytes[2] | sizeBytes[3]) & 0x80) throw parseError();
    const uint32_t size = uint32_t(sizeBytes[0]) << 21 | uint32_t(sizeBytes[1]) << 14 |
                          uint32_t(sizeBytes[2]) << 7 | sizeBytes[3];  // counts its own four bytes
    if (size < 6) throw parseError();
    in.skipExact(size - 4);
}

// Some taggers set the extended-header flag without writing one, so the frames start right after
// the header: no extended header is large enough for its size bytes to read as a frame ID.
bool isFrameIdLike(const uint8_t* b) {
    for (int i = 0; i < 4; ++i)
        if (!((b[i] >= 'A' && b[i] <= 'Z') || (b[i] >= '0' && b[i] <= '9'))) return false;
    return true;
}

// A stream that first gives back bytes already read from the inner one.
class streamWithFront final : public streamIn {
public:
    streamWithFront(streamIn& inner, const uint8_t* front, uint64_t n) : inner_(inner), front_(front, front + n) {}
    uint64_t read(void* buffer, uint64_t n) override {
        const uint64_t held = std::min<uint64_t>(n, front_.size() - used_);
        std::memcpy(buffer, front_.data() + used_, size_t(held));
        used_ += held;
        return held < n ? held + inner_.read(static_cast<uint8_t*>(buffer) + held, n - held) : held;
    }
    uint64_t skip(uint64_t n) override {
        const uint64_t held = std::min<uint64_t>(n, front_.size() - used_);
        used_ += held;
        return held < n ? held + inner_.skip(n - held) : held;
    }
    uint64_t available() const override {
        const uint64_t rest = inner_.available();
        return rest == UINT64_MAX ? rest : rest + (front_.size() - used_);
    }

private:
    streamIn& inner_;
    std::vector<uint8_t> front_;
    uint64_t used_ = 0;
};

// For a rewrite: how the frame was stored in that version.
void keepStoredForm(frame& f, int32_t version, const uint8_t* flags) {
    f.storedVersion = version;
    f.storedFlags[0] = flags[0];
    f.storedFlags[1] = flags[1];
}

// A frame the loops pass over (or an empty one), kept as it is stored for a rewrite that asked
// for it.
void addOpaqueFrame(tag& t, uint32_t id, int32_t version, const uint8_t* flags, std::vector<uint8_t> stored) {
    frame& f = t.addFrame(id);
    f.body = std::move(stored);
    f.opaque = true;
    keepStoredForm(f, version, flags);
}

// LNK names the linked frame by its three characters, LINK by four; false when that frame has
// no four-character ID.
bool convertLNKtoLINK(std::vector<uint8_t>& body) {
    if (body.size() < 3) return false;
    const uint32_t linked = mapV22Id(body.data());
    if (linked == 0) return false;
    const uint8_t id[4] = {uint8_t(linked >> 24), uint8_t(linked >> 16), uint8_t(linked >> 8), uint8_t(linked)};
    body.erase(body.begin(), body.begin() + 3);
    body.insert(body.begin(), id, id + 4);
    return true;
}

}  // namespace

frame& tag::addFrame(uint32_t id) {
    frames.push_back(frame{id, {}});
    return frames.back();
}

bool parseCallback::wantFrame(uint32_t) { return true; }

bool parseCallback::keepPassedOver() { return false; }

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
        if (id == frameId("LINK") && !convertLNKtoLINK(body)) id = 0;
        frame& f = t.addFrame(id);
        f.body = std::move(body);
        if (id == 0) f.v22Id = uint32_t(header[0]) << 16 | uint32_t(header[1]) << 8 | header[2];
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
        if (size == 0) {
            if (callback.keepPassedOver()) addOpaqueFrame(t, id, 3, header + 8, {});
            continue;
        }
        const bool passedOver = (format & (k23Encrypted | k23Grouped)) != 0;
        if (!passedOver && !callback.wantFrame(id)) {
            in.skipExact(size);
            continue;
        }
        if (passedOver || (format & k23Compressed)) {
            // Never decompressed: reading drops the frame alone, so the tag stays readable; a
            // rewrite keeps it as stored.
            if (!passedOver && size < 4) throw parseError();
            if (callback.keepPassedOver())
                addOpaqueFrame(t, id, 3, header + 8, readBody(in, size));
            else
                in.skipExact(size);
            continue;
        }
        frame& f = t.addFrame(id);
        f.body = readBody(in, size);
        if (callback.keepPassedOver()) keepStoredForm(f, 3, header + 8);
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
        if (size == 0) {
            if (callback.keepPassedOver()) addOpaqueFrame(t, be32(id), 4, flags, {});
            continue;
        }
        const bool passedOver = (status & k24StatusSkip) || (format & (k24Grouped | k24Encrypted));
        if (!passedOver && !callback.wantFrame(be32(id))) {
            in.skipExact(size);
            continue;
        }
        if ((passedOver || (format & k24Compressed)) && callback.keepPassedOver()) {
            addOpaqueFrame(t, be32(id), 4, flags, readBody(in, size));
            continue;
        }
        if (passedOver) {
            in.skipExact(size);
            continue;
        }
        // Read as stored, then decoded from memory, so that a rewrite can keep the stored form.
        std::vector<uint8_t> stored = readBody(in, size);
        const bool encoded = (format & (k24Unsync | k24DataLength)) != 0;
        std::vector<uint8_t> body;
        if (encoded) {
            streamInMem held(stored.data(), stored.size());
            uint64_t rest = size;
            if (format & k24DataLength) {
                if (size < 4) throw parseError();
                held.skipExact(4);  // the decoded length is not needed
                rest -= 4;
            }
            body = (format & k24Unsync) ? readUnsyncBody(held, rest) : readBody(held, rest);
        }
        if (format & k24Compressed) throw parseError();
        frame& f = t.addFrame(be32(id));
        f.body = encoded ? std::move(body) : std::move(stored);
        if (callback.keepPassedOver()) {
            keepStoredForm(f, 4, flags);
            if (encoded) f.stored = std::move(stored);
        }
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

    streamIn* frames = &body;
    uint8_t extendedSize[4];
    std::optional<streamWithFront> front;  // gives back the size bytes when they are a frame's ID
    if (major >= 3 && (flags & kTagExtended)) {
        body.readExact(extendedSize, 4);
        if (callback.keepPassedOver() && isFrameIdLike(extendedSize)) {
            frames = &front.emplace(body, extendedSize, 4);
        } else if (major == 3) {
            skipExtendedHeader23(body, extendedSize);
        } else {
            skipExtendedHeader24(body, extendedSize);
        }
    }

    if (major == 2)
        parseFrames22(t, *frames, callback);
    else if (major == 3)
        parseFrames23(t, *frames, callback);
    else
        parseFrames24(t, *frames, callback);
    t.version = major;
}

}  // namespace id3parser
