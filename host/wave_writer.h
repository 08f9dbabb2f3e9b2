// RIFF/WAVE output of the decode command: PCM or IEEE float, extensible where the format calls for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/host_file.h"

struct PcmFormat {
    uint16_t formatTag = 0;  // 1 PCM, 3 IEEE float
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
};

// Reads the format the module reports (the 18-byte WAVEFORMATEX at the start of its room).
PcmFormat PcmFormatFromRecord(const uint8_t* waveFormatEx);

// The header bytes of a WAVE file holding dataBytes of PCM in the given format.
std::vector<uint8_t> WaveHeader(const PcmFormat& format, uint64_t dataBytes);

// Writes a WAVE file, or raw PCM when the path is "-" (standard output). The header is
// written first with the sizes of an empty file and patched when the file is finished.
class WaveWriter {
public:
    WaveWriter() = default;
    ~WaveWriter();
    WaveWriter(const WaveWriter&) = delete;
    WaveWriter& operator=(const WaveWriter&) = delete;

    bool Open(const std::string& path, std::string& error);
    // The format must be set before the first data.
    bool Write(const PcmFormat& format, const uint8_t* data, uint32_t bytes, std::string& error);
    bool Finish(std::string& error);

    uint64_t DataBytes() const { return dataBytes; }

private:
    HostFile file;
    bool raw = false;  // to standard output
    bool headerWritten = false;
    PcmFormat format;
    uint64_t dataBytes = 0;
};
