// The ID3v2 library's tag model, exceptions, stream interfaces and parser entry points.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace id3parser {

// A frame ID as one big-endian number: frameId("TIT2") == 0x54495432.
constexpr uint32_t frameId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
           uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}

// The largest frame the reader accepts is one byte below this; the writer refuses
// anything the reader would refuse, so a rewrite can never make a tag unreadable.
constexpr uint64_t kFrameSizeLimit = 0x4000000;  // 64 MiB

struct frame {
    uint32_t id = 0;            // 0: a v2.2 frame without a four-character equivalent
    std::vector<uint8_t> body;  // unsynchronisation undone, data length indicator removed
    // A frame parsed for a rewrite remembers how it was stored, so that one kept unchanged goes
    // back byte for byte in the same version: the version of its frame header, the header's two
    // flag bytes, and the stored bytes where they differ from body (v2.4 unsynchronisation, a
    // data length indicator). A frame the reader passes over (compressed, encrypted, grouped, or
    // flagged to be left alone) is opaque: body is then the stored bytes, and no field reader
    // looks into it.
    bool opaque = false;
    int32_t storedVersion = 0;  // 0: a frame made here, written in the writer's own form
    uint8_t storedFlags[2] = {0, 0};
    std::vector<uint8_t> stored = {};
    uint32_t v22Id = 0;  // a v2.2 frame without equivalent: its three characters, for the log

    // The bytes after the frame header as the file held them.
    const std::vector<uint8_t>& storedBytes() const { return opaque || stored.empty() ? body : stored; }
};

struct tag {
    std::vector<frame> frames;  // in file order
    int32_t version = 0;        // 2, 3 or 4; 0 when no valid tag was parsed

    // Appends a frame with an empty body; the reference is valid until the list changes.
    frame& addFrame(uint32_t id);
    void clearFrames() { frames.clear(); }
};

class parseError : public std::runtime_error {
public:
    parseError() : std::runtime_error("ID3v2 parse error") {}
    parseError(const parseError&) = default;
};

class writeError : public std::runtime_error {
public:
    writeError() : std::runtime_error("ID3v2 write error") {}
    writeError(const writeError&) = default;
};

// A byte source. Concrete streams supply read and skip; a count below n means the data ended.
class streamIn {
public:
    virtual uint64_t read(void* buffer, uint64_t n) = 0;
    virtual uint64_t skip(uint64_t n) = 0;
    virtual void readExact(void* buffer, uint64_t n);  // parseError unless all n bytes came
    virtual void skipExact(uint64_t n);
    // An upper bound of the bytes still to come, so that a size read from the data can be
    // refused before anything is allocated for it. UINT64_MAX: not known.
    virtual uint64_t available() const { return UINT64_MAX; }

protected:
    ~streamIn() = default;
};

class streamOut {
public:
    virtual void write(const void* buffer, uint64_t n) = 0;

protected:
    ~streamOut() = default;
};

class streamOutBuffer final : public streamOut {
public:
    void write(const void* buffer, uint64_t n) override;
    std::vector<uint8_t> data;
};

// Asked by the frame loops whether to keep a frame; the plain class keeps every frame.
class parseCallback {
public:
    virtual ~parseCallback() = default;
    virtual bool wantFrame(uint32_t id);
    // True keeps what reading passes over, for a rewrite that must lose nothing: frames kept
    // opaque (compressed, encrypted, grouped or flagged to be left alone), and the frames of a
    // v2.3/2.4 header whose extended-header flag stands for nothing.
    virtual bool keepPassedOver();
};

// Reads one tag from the stream's position. On parseError the version stays 0 and the
// frames read so far may remain; callers clear the tag.
void parse(tag& t, streamIn& in, parseCallback& callback);
void parseFrames22(tag& t, streamIn& in, parseCallback& callback);
void parseFrames23(tag& t, streamIn& in, parseCallback& callback);
void parseFrames24(tag& t, streamIn& in, parseCallback& callback);

uint32_t readU32BE(streamIn& in);
uint32_t readSyncsafe(streamIn& in);
void writeSyncsafe(streamOut& out, uint32_t value);

// "PNG", "JPG", "GIF" (exactly) to their MIME types, anything else "image/x-unknown".
std::string imageFormatToMime(const uint8_t* format);
void convertPICtoAPIC(std::vector<uint8_t>& body);

// Strings in a run of 16-bit units given as bytes: floor(byteLength / 2) units.
uint64_t countUtf16Strings(const uint8_t* bytes, uint64_t byteLength);

}  // namespace id3parser
