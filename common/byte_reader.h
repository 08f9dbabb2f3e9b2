// Checked reading of bytes from input (files, streams, the host): numbers of either byte order and bounded views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Little-endian stores on unaligned memory, for writers that have sized their buffer themselves.
inline void StoreLE16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A read position over a bounded block. A read that does not fit answers 0, moves to the end
// and sets the failure flag, which stays set; callers test Failed() once after a group of reads.
class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t* data, size_t size) : begin(data), size(data ? size : 0) {}

    size_t Size() const { return size; }
    size_t Position() const { return pos; }
    size_t Remaining() const { return size - pos; }
    bool Failed() const { return failed; }
    // The bytes from the position on; Remaining() of them may be read.
    const uint8_t* Current() const { return begin + pos; }

    uint8_t U8() { return uint8_t(Take(1, false)); }
    uint16_t LE16() { return uint16_t(Take(2, false)); }
    uint16_t BE16() { return uint16_t(Take(2, true)); }
    uint32_t LE24() { return uint32_t(Take(3, false)); }
    uint32_t BE24() { return uint32_t(Take(3, true)); }
    uint32_t LE32() { return uint32_t(Take(4, false)); }
    uint32_t BE32() { return uint32_t(Take(4, true)); }
    uint64_t LE64() { return Take(8, false); }
    uint64_t BE64() { return Take(8, true); }
    // Four bytes of seven bits each, most significant first; the top bit of each byte is ignored.
    uint32_t Syncsafe32() { return FromSyncsafe(BE32()); }
    // The same, but a byte with its top bit set makes it no syncsafe number: the reader fails
    // and the answer is 0.
    uint32_t StrictSyncsafe32() {
        const uint32_t v = BE32();
        if (v & 0x80808080u) {
            Exhaust();
            return 0;
        }
        return FromSyncsafe(v);
    }
    // Whether the next bytes are magic; when they are, they are skipped. A mismatch (also one cut
    // short by the end) moves nothing and is no failure: it answers "is this the thing?".
    bool Magic(std::string_view magic) {
        if (!Peek(magic)) return false;
        pos += magic.size();
        return true;
    }
    bool Peek(std::string_view magic) const {
        return magic.size() <= Remaining() && std::memcmp(begin + pos, magic.data(), magic.size()) == 0;
    }

    // Moves on by n bytes, stopping at the end (and failing) when fewer remain.
    void Skip(size_t n) {
        if (n > Remaining()) return Exhaust();
        pos += n;
    }
    // Copies n bytes out; when fewer remain nothing is copied and the reader fails.
    bool Read(void* out, size_t n) {
        if (n > Remaining()) {
            Exhaust();
            return false;
        }
        if (n == 0) return true;
        std::memcpy(out, begin + pos, n);
        pos += n;
        return true;
    }
    // A reader over exactly the next n bytes, skipped here; clamped to what remains (and
    // failing here) when fewer remain.
    ByteReader Sub(size_t n) {
        size_t take = n > Remaining() ? Remaining() : n;
        ByteReader view(begin + pos, take);
        Skip(n);
        return view;
    }

private:
    const uint8_t* begin = nullptr;
    size_t size = 0;
    size_t pos = 0;
    bool failed = false;

    static uint32_t FromSyncsafe(uint32_t v) {
        return (v & 0x7F) | (v & 0x7F00) >> 1 | (v & 0x7F0000) >> 2 | (v & 0x7F000000) >> 3;
    }
    void Exhaust() {
        pos = size;
        failed = true;
    }
    uint64_t Take(size_t n, bool bigEndian) {
        if (n > Remaining()) {
            Exhaust();
            return 0;
        }
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t b = begin[pos + i];
            v |= bigEndian ? b << (8 * (n - 1 - i)) : b << (8 * i);
        }
        pos += n;
        return v;
    }
};
