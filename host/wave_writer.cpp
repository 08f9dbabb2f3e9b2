// RIFF/WAVE output of the decode command: PCM or IEEE float, extensible where the format calls for it.
#include "host/wave_writer.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The second to fourth fields of the KSDATAFORMAT_SUBTYPE GUIDs; the first is the format tag.
constexpr uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Speaker positions for the layouts an MPEG stream has: centre for mono, left and right for stereo.
constexpr uint32_t kMaskMono = 0x4;
constexpr uint32_t kMaskStereo = 0x3;

void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void PutTag(std::vector<uint8_t>& b, const char* tag) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(tag[i]));
}

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | uint32_t(Get16(p + 2)) << 16; }

// More than two channels, or integer samples wider than 16 bits, need the extensible record.
bool NeedsExtensible(const PcmFormat& f) { return f.channels > 2 || (f.formatTag == kTagPcm && f.bitsPerSample > 16); }

// A chunk's size field holds at most 32 bits; larger outputs keep the largest value.
uint32_t ChunkSize(uint64_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(n); }

}  // namespace

PcmFormat PcmFormatFromRecord(const uint8_t* w) {
    PcmFormat f;
    f.formatTag = Get16(w);
    f.channels = Get16(w + 2);
    f.sampleRate = Get32(w + 4);
    f.bitsPerSample = Get16(w + 14);
    return f;
}

std::vector<uint8_t> WaveHeader(const PcmFormat& f, uint64_t dataBytes) {
    const uint32_t blockAlign = f.channels * f.bitsPerSample / 8;
    const bool extensible = NeedsExtensible(f);
    const bool isFloat = f.formatTag == kTagFloat;
    std::vector<uint8_t> fmt;
    Put16(fmt, extensible ? kTagExtensible : f.formatTag);
    Put16(fmt, f.channels);
    Put32(fmt, f.sampleRate);
    Put32(fmt, blockAlign * f.sampleRate);
    Put16(fmt, blockAlign);
    Put16(fmt, f.bitsPerSample);
    if (extensible) {
        Put16(fmt, 22);
        Put16(fmt, f.bitsPerSample);
        Put32(fmt, f.channels == 1 ? kMaskMono : f.channels == 2 ? kMaskStereo : 0);
        Put32(fmt, f.formatTag);
        fmt.insert(fmt.end(), kSubFormatTail, kSubFormatTail + sizeof kSubFormatTail);
    } else if (isFloat) {
        Put16(fmt, 0);
    }
    std::vector<uint8_t> h;
    const uint64_t pad = dataBytes & 1;
    // Formats other than plain PCM carry a fact chunk with the count of sample frames.
    const bool fact = isFloat || extensible;
    const uint64_t riffSize = 4 + 8 + fmt.size() + (fact ? 12 : 0) + 8 + dataBytes + pad;
    PutTag(h, "RIFF");
    Put32(h, ChunkSize(riffSize));
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    Put32(h, uint32_t(fmt.size()));
    h.insert(h.end(), fmt.begin(), fmt.end());
    if (fact) {
        PutTag(h, "fact");
        Put32(h, 4);
        Put32(h, ChunkSize(blockAlign ? dataBytes / blockAlign : 0));
    }
    PutTag(h, "data");
    Put32(h, ChunkSize(dataBytes));
    return h;
}

WaveWriter::~WaveWriter() = default;

bool WaveWriter::Open(const std::string& path, std::string& error) {
    raw = path == "-";
    if (raw || file.Create(path)) return true;
    error = "cannot create " + path + ": " + file.Failure();
    return false;
}

bool WaveWriter::Write(const PcmFormat& f, const uint8_t* data, uint32_t bytes, std::string& error) {
    if (raw) {
        if (bytes && std::fwrite(data, 1, bytes, stdout) != bytes) {
            error = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        dataBytes += bytes;
        return true;
    }
    if (!headerWritten) {
        format = f;
        std::vector<uint8_t> h = WaveHeader(format, 0);
        if (!file.Write(h.data(), uint32_t(h.size()))) {
            error = "write failed: " + file.Failure();
            return false;
        }
        headerWritten = true;
    }
    if (bytes && !file.Write(data, bytes)) {
        error = "write failed: " + file.Failure();
        return false;
    }
    dataBytes += bytes;
    return true;
}

bool WaveWriter::Finish(std::string& error) {
    if (raw) {
        if (std::fflush(stdout) != 0) error = std::string("write failed: ") + std::strerror(errno);
        return error.empty();
    }
    if (!headerWritten && !Write(format, nullptr, 0, error)) return false;
    static const uint8_t kPad = 0;
    std::vector<uint8_t> h = WaveHeader(format, dataBytes);
    bool ok = !(dataBytes & 1) || file.Write(&kPad, 1);
    ok = ok && file.Rewind() && file.Write(h.data(), uint32_t(h.size()));
    ok = file.Close() && ok;
    if (!ok) error = "write failed: " + file.Failure();
    return ok;
}
