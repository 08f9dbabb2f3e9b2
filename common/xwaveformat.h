// Wave format holder (WAVEFORMATEX with optional extra bytes) and the decoder's output audio block.
#pragma once

#include <cstdint>

#include "common/xbytebuffer.h"
#include "common/xstring.h"

#pragma pack(push, 1)
// The Windows record, little-endian, 18 bytes; a WAVEFORMATEXTENSIBLE continues it with
// cbSize (22) more bytes: valid bits, channel mask and the sub-format GUID at byte 24.
struct WAVEFORMATEX {
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

class XWaveFormat {
public:
    // Starts as the all-zero record (with nAvgBytesPerSec and nBlockAlign 1).
    XWaveFormat();
    XWaveFormat(const XWaveFormat&) = delete;
    XWaveFormat& operator=(const XWaveFormat&) = delete;

    // Copies the record and the cbSize bytes after it, then makes the derived fields consistent:
    // recomputed for PCM and float, and never 0, so that they can be divided by.
    void Set(const WAVEFORMATEX* source);
    // The format tag to act on: the sub-format of an extensible record, else the tag itself.
    int32_t EffectiveTag() const;
    // The record as one line for the trace log.
    XString ToString() const;

    // The record itself; owners that write its fields keep the derived fields non-zero.
    WAVEFORMATEX* Current() { return current; }
    const WAVEFORMATEX* Current() const { return current; }

private:
    XByteBuffer extended;
    WAVEFORMATEX inlineFormat{};
    WAVEFORMATEX* current = &inlineFormat;
};

// The decoder's output block: a format, a buffer and where the PCM of the current block lies.
class XAudioBlock {
public:
    XAudioBlock();
    XAudioBlock(const XAudioBlock&) = delete;
    XAudioBlock& operator=(const XAudioBlock&) = delete;

    // Makes room for n bytes (the old contents are not kept); data stays null when that fails.
    void Allocate(uint32_t n);
    // Frees the buffer and sets the all-zero format.
    void Reset();

    XWaveFormat format;
    XByteBuffer buffer;
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    uint32_t filled = 0;
    uint32_t offset = 0;
};
