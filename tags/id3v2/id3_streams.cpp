// The base stream operations and the library's concrete streams.
#include "tags/id3v2/id3_streams.h"

#include <algorithm>
#include <cstring>

namespace id3parser {

void streamIn::readExact(void* buffer, uint64_t n) {
    if (read(buffer, n) != n) throw parseError();
}

void streamIn::skipExact(uint64_t n) {
    if (skip(n) != n) throw parseError();
}

void streamOutBuffer::write(const void* buffer, uint64_t n) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    data.insert(data.end(), p, p + n);
}

uint64_t streamLimited::read(void* buffer, uint64_t n) {
    uint64_t got = inner_.read(buffer, std::min(n, remaining_));
    remaining_ -= got;
    return got;
}

uint64_t streamLimited::skip(uint64_t n) {
    uint64_t got = inner_.skip(std::min(n, remaining_));
    remaining_ -= got;
    return got;
}

uint64_t streamLimited::available() const { return std::min(remaining_, inner_.available()); }

// Decodes in place: every output byte costs at least one input byte, so asking the inner
// stream for as many bytes as are still wanted never reads past what the caller needs,
// and the output index never overtakes the input index.
uint64_t streamFixSync::read(void* buffer, uint64_t n) {
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t produced = 0;
    if (n > 0 && havePending_) {
        out[produced++] = pending_;
        havePending_ = false;
    }
    while (produced < n) {
        uint8_t* chunk = out + produced;
        uint64_t want = n - produced;
        uint64_t got = inner_.read(chunk, want);
        uint64_t w = 0;
        for (uint64_t i = 0; i < got; ++i) {
            uint8_t b = chunk[i];
            chunk[w++] = b;
            if (b != 0xFF) continue;
            uint8_t next;
            if (i + 1 < got)
                next = chunk[++i];
            else
                inner_.readExact(&next, 1);  // a final 0xFF has no partner: malformed
            if (next >= 0xE0) throw parseError();
            if (next == 0x00) continue;
            if (w < want)
                chunk[w++] = next;
            else {
                pending_ = next;
                havePending_ = true;
            }
        }
        produced += w;
        if (got < want) break;
    }
    return produced;
}

uint64_t streamFixSync::skip(uint64_t n) {
    uint8_t scratch[1024];
    uint64_t done = 0;
    while (done < n) {
        uint64_t want = std::min<uint64_t>(sizeof scratch, n - done);
        uint64_t got = read(scratch, want);
        done += got;
        if (got < want) break;
    }
    return done;
}

uint64_t streamFixSync::available() const {
    uint64_t inner = inner_.available();
    return havePending_ && inner != UINT64_MAX ? inner + 1 : inner;
}

uint64_t streamInMem::read(void* buffer, uint64_t n) {
    uint64_t count = std::min(n, size_ - pos_);
    if (count > 0) std::memcpy(buffer, base_ + pos_, count);
    pos_ += count;
    return count;
}

uint64_t streamInMem::skip(uint64_t n) {
    uint64_t count = std::min(n, size_ - pos_);
    pos_ += count;
    return count;
}

}  // namespace id3parser
