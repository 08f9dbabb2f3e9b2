// Wave format holder (WAVEFORMATEX with optional extra bytes) and the decoder's output audio block.
#include "common/xwaveformat.h"

#include <cstring>

namespace {

constexpr uint32_t kRecordBytes = sizeof(WAVEFORMATEX);
constexpr uint16_t kExtensibleBytes = 22;
constexpr uint32_t kSubFormatOffset = 24;

// KSDATAFORMAT_SUBTYPE_*: {xxxxxxxx-0000-0010-8000-00AA00389B71}, the first field little-endian.
constexpr uint8_t kSubFormatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The sub-formats recognised, in the order they are compared.
constexpr uint32_t kSubFormats[] = {1, 3, 6, 7, 2, 0x50};

bool IsSubFormat(const uint8_t* guid, uint32_t tag) {
    const uint8_t first[4] = {uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
    return std::memcmp(guid, first, 4) == 0 && std::memcmp(guid + 4, kSubFormatTail, sizeof kSubFormatTail) == 0;
}

void Label(XString& line, const char16_t* label, uint32_t value) {
    line += label;
    line += XString::FromInt(int32_t(value));
}

}  // namespace

XWaveFormat::XWaveFormat() {
    const WAVEFORMATEX zero{};
    Set(&zero);
}

void XWaveFormat::Set(const WAVEFORMATEX* source) {
    const WAVEFORMATEX head = *source;  // the source may lie in the block about to be replaced
    uint32_t total = kRecordBytes + head.cbSize;
    if (total == kRecordBytes) {
        inlineFormat = head;
        current = &inlineFormat;
    } else {
        // Assign copies before it lets the old block go, so the source may lie in it.
        extended.Assign(source, total);
        if (extended.Data()) {
            current = reinterpret_cast<WAVEFORMATEX*>(extended.Data());
        } else {
            // No room for the extra bytes: keep the plain record, which claims none.
            inlineFormat = head;
            inlineFormat.cbSize = 0;
            current = &inlineFormat;
        }
    }
    int32_t tag = EffectiveTag();
    if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_IEEE_FLOAT) {
        // Unsigned: two 16-bit fields multiplied as int can overflow.
        current->nBlockAlign = uint16_t(uint32_t(current->nChannels) * current->wBitsPerSample / 8);
        current->nAvgBytesPerSec = uint32_t(current->nBlockAlign) * current->nSamplesPerSec;
    }
    if (current->nAvgBytesPerSec == 0) current->nAvgBytesPerSec = 1;
    if (current->nBlockAlign == 0) current->nBlockAlign = 1;
}

int32_t XWaveFormat::EffectiveTag() const {
    if (current->wFormatTag != WAVE_FORMAT_EXTENSIBLE || current->cbSize < kExtensibleBytes) {
        return current->wFormatTag;
    }
    // Owners may have raised cbSize on a record without the bytes behind it.
    if (current == &inlineFormat || extended.Size() < kSubFormatOffset + 16) return WAVE_FORMAT_EXTENSIBLE;
    const uint8_t* guid = extended.Data() + kSubFormatOffset;
    for (uint32_t tag : kSubFormats) {
        if (IsSubFormat(guid, tag)) return int32_t(tag);
    }
    return WAVE_FORMAT_EXTENSIBLE;
}

XString XWaveFormat::ToString() const {
    XString line;
    Label(line, u"Format Tag: ", current->wFormatTag);
    Label(line, u"  Channels: ", current->nChannels);
    Label(line, u"  Bits per Sample: ", current->wBitsPerSample);
    Label(line, u"  Samples Per Second: ", current->nSamplesPerSec);
    Label(line, u"  Bytes Per Second: ", current->nAvgBytesPerSec);
    Label(line, u"  Block Align: ", current->nBlockAlign);
    Label(line, u"  CB Size: ", current->cbSize);
    if (current->wFormatTag == WAVE_FORMAT_EXTENSIBLE && current->cbSize >= kExtensibleBytes) {
        Label(line, u"  Extensible Sub-Format: ", uint32_t(EffectiveTag()));
    }
    return line;
}

XAudioBlock::XAudioBlock() { Reset(); }

void XAudioBlock::Allocate(uint32_t n) {
    buffer.Resize(n, false, false, 0);
    capacity = uint32_t(buffer.Size());
    filled = 0;
    offset = 0;
    data = buffer.Data();
}

void XAudioBlock::Reset() {
    buffer.Free();
    data = nullptr;
    capacity = 0;
    filled = 0;
    offset = 0;
    const WAVEFORMATEX zero{};
    format.Set(&zero);
}
