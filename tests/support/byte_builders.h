// Byte builders shared by the tests that write frames and tags inline, and the fixture paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace testbytes {

inline std::string Le16(uint32_t v) { return {char(v), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// Seven bits a byte, most significant first, as ID3v2 stores its sizes.
inline std::string Syncsafe(uint32_t v) {
    return {char(v >> 21 & 0x7F), char(v >> 14 & 0x7F), char(v >> 7 & 0x7F), char(v & 0x7F)};
}

// Lower-case hex digits, two a byte.
inline std::string Hex(const void* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char b = static_cast<const unsigned char*>(bytes)[i];
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}
inline std::string Hex(const std::string& bytes) { return Hex(bytes.data(), bytes.size()); }
inline std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

// Bytes of no audio format, the same for the same seed.
inline std::string Noise(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char((seed = seed * 1103515245 + 12345) >> 24);
    return bytes;
}

// A fixture's path from its name under tests/fixtures/, and its bytes.
inline std::string FixturePath(const std::string& relativePath) {
    return std::string(SONVALTRIX_FIXTURES) + "/" + relativePath;
}
inline std::string FixtureBytes(const std::string& relativePath) { return ReadWholeFile(FixturePath(relativePath)); }

}  // namespace testbytes
