// The library's own input streams: a length limit, unsynchronisation decoding, memory.
#pragma once

#include "tags/id3v2/id3_tag.h"

namespace id3parser {

// Passes at most `remaining` bytes of the inner stream.
class streamLimited final : public streamIn {
public:
    streamLimited(streamIn& inner, uint64_t limit) : inner_(inner), remaining_(limit) {}
    uint64_t read(void* buffer, uint64_t n) override;
    uint64_t skip(uint64_t n) override;
    uint64_t available() const override;

private:
    streamIn& inner_;
    uint64_t remaining_;
};

// Undoes unsynchronisation: FF 00 becomes FF; FF followed by E0..FF, or a final FF, is malformed.
class streamFixSync final : public streamIn {
public:
    explicit streamFixSync(streamIn& inner) : inner_(inner) {}
    uint64_t read(void* buffer, uint64_t n) override;
    uint64_t skip(uint64_t n) override;
    uint64_t available() const override;  // decoding never makes data longer

private:
    bool havePending_ = false;
    uint8_t pending_ = 0;
    streamIn& inner_;
};

// Reads a block of memory it does not own.
class streamInMem final : public streamIn {
public:
    streamInMem(const void* base, uint64_t size) : base_(static_cast<const uint8_t*>(base)), size_(size) {}
    uint64_t read(void* buffer, uint64_t n) override;
    uint64_t skip(uint64_t n) override;
    uint64_t available() const override { return size_ - pos_; }

private:
    const uint8_t* base_;
    uint64_t size_;
    uint64_t pos_ = 0;
};

}  // namespace id3parser
