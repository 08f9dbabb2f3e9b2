// Records exchanged with the host, byte for byte as the host lays them out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/host_log_context.h"
#include "platform/win32_types.h"

#pragma pack(push, 1)

struct QueryParams {
    uint32_t index;
    uint32_t choice;
    // Keeps the place of bytes 0x08 to 0x17, so that result1 lands at 8 + 16 = 0x18; dropping the
    // array would shift all three pointers.
    uint8_t unused08[16];
    const char16_t* result1;
    const char16_t* result2;
    const char16_t* result3;
};

struct CommandParams {
    uint8_t unused00[4];
    uint32_t blobSize;
    uint64_t rangeStart;
    uint64_t rangeEnd;
    const char16_t* text;
    uint8_t unused20[16];
    const uint8_t* blob;
};

// Room for a WAVEFORMATEXTENSIBLE; the codec fills only the 18-byte WAVEFORMATEX at its start.
struct WaveFormatRoom {
    uint8_t bytes[40];
};

// Packing matters here: lengthMs follows at 40 + 4 = 0x2C, which is not a multiple of 8. Natural
// alignment would move it to 0x30 and grow the record from 60 to 64 bytes, shifting the later
// members of OpenParams too.
struct AudioInfo {
    WaveFormatRoom format;
    uint32_t bitrate;
    uint64_t lengthMs;
    uint64_t dataBytes;
};

// Each flag is a bit of its own, so OpenParams::flags can carry several at once: decode with audio
// info is 0x01 | 0x04 = 0x05.
constexpr uint32_t OPEN_DECODE = 0x01;
constexpr uint32_t OPEN_FEED = 0x02;
constexpr uint32_t OPEN_AUDIOINFO = 0x04;
constexpr uint32_t OPEN_TAGS = 0x08;
constexpr uint32_t OPEN_PROPERTIES = 0x10;

// audioInfo is embedded, not pointed to: it spans 0x0C to 0x47, so any change in its size moves
// both blobs.
struct OpenParams {
    const char16_t* path;
    uint32_t flags;
    AudioInfo audioInfo;
    uint8_t unused48[8];
    const uint8_t* tagBlob;
    uint32_t tagBlobSize;
    // Stands at 0x5C, off an 8-byte boundary; reach it through the packed record, not through an
    // ordinary pointer to the member.
    const uint8_t* propertyBlob;
    uint32_t propertyBlobSize;
};

// Ends at 0x58 + 4 = 0x5C; without packing, tail padding would round the size up to 0x60.
struct DecodeBlockData {
    uint8_t* data;
    uint32_t bytes;
    WaveFormatRoom format;
    uint32_t bitrate;
    uint64_t durationMs;
    uint8_t unused40[16];
    int64_t positionMs;
    uint32_t finished;
};

#pragma pack(pop)

// The sizes and offsets hold only with 8-byte pointers: with 4-byte ones this record would shrink
// to 0x24 and the build would stop here.
static_assert(sizeof(QueryParams) == 0x30);
static_assert(offsetof(QueryParams, index) == 0x00);
static_assert(offsetof(QueryParams, choice) == 0x04);
static_assert(offsetof(QueryParams, result1) == 0x18);
static_assert(offsetof(QueryParams, result2) == 0x20);
static_assert(offsetof(QueryParams, result3) == 0x28);

static_assert(sizeof(CommandParams) == 0x38);
static_assert(offsetof(CommandParams, blobSize) == 0x04);
static_assert(offsetof(CommandParams, rangeStart) == 0x08);
static_assert(offsetof(CommandParams, rangeEnd) == 0x10);
static_assert(offsetof(CommandParams, text) == 0x18);
static_assert(offsetof(CommandParams, blob) == 0x30);

static_assert(sizeof(WaveFormatRoom) == 40);
static_assert(sizeof(AudioInfo) == 60);
static_assert(offsetof(AudioInfo, format) == 0x00);
static_assert(offsetof(AudioInfo, bitrate) == 0x28);
static_assert(offsetof(AudioInfo, lengthMs) == 0x2C);
static_assert(offsetof(AudioInfo, dataBytes) == 0x34);

static_assert(sizeof(OpenParams) == 104);
static_assert(offsetof(OpenParams, path) == 0x00);
static_assert(offsetof(OpenParams, flags) == 0x08);
static_assert(offsetof(OpenParams, audioInfo) == 0x0C);
static_assert(offsetof(OpenParams, tagBlob) == 0x50);
static_assert(offsetof(OpenParams, tagBlobSize) == 0x58);
static_assert(offsetof(OpenParams, propertyBlob) == 0x5C);
static_assert(offsetof(OpenParams, propertyBlobSize) == 0x64);

static_assert(sizeof(DecodeBlockData) == 0x5C);
static_assert(offsetof(DecodeBlockData, data) == 0x00);
static_assert(offsetof(DecodeBlockData, bytes) == 0x08);
static_assert(offsetof(DecodeBlockData, format) == 0x0C);
static_assert(offsetof(DecodeBlockData, bitrate) == 0x34);
static_assert(offsetof(DecodeBlockData, durationMs) == 0x38);
static_assert(offsetof(DecodeBlockData, positionMs) == 0x50);
static_assert(offsetof(DecodeBlockData, finished) == 0x58);
