/* The host records of the nine exports, laid out from their byte offsets alone, for the hosts in
   plain C. A log handle is a HANDLE on Windows and a descriptor in a pointer on Linux. */
#ifndef MODULE_RECORDS_H
#define MODULE_RECORDS_H

#include <stdint.h>
#include <uchar.h>

typedef struct {
    void *errorLog, *infoLog, *traceLog;
} HostLogContext;

#pragma pack(push, 1)
typedef struct { /* 0x30 bytes */
    uint32_t index, choice;
    uint8_t unused08[16];
    const char16_t *result1, *result2, *result3;
} QueryParams;

typedef struct { /* 0x38 bytes */
    uint8_t unused00[4];
    uint32_t blobSize;
    uint64_t rangeStart, rangeEnd;
    const char16_t* text;
    uint8_t unused20[16];
    const uint8_t* blob;
} CommandParams;

typedef struct { /* 104 bytes */
    const char16_t* path;
    uint32_t flags;
    uint8_t format[40];
    uint32_t bitrate;
    uint64_t lengthMs, dataBytes;
    uint8_t unused48[8];
    const uint8_t* tagBlob;
    uint32_t tagBlobSize;
    const uint8_t* propertyBlob;
    uint32_t propertyBlobSize;
} OpenParams;

typedef struct { /* 0x5C bytes */
    uint8_t* data;
    uint32_t bytes;
    uint8_t format[40];
    uint32_t bitrate;
    uint64_t durationMs;
    uint8_t unused40[16];
    int64_t positionMs;
    uint32_t finished;
} DecodeBlockData;
#pragma pack(pop)

enum { OPEN_DECODE = 0x01, OPEN_FEED = 0x02, OPEN_AUDIOINFO = 0x04, OPEN_TAGS = 0x08, OPEN_PROPERTIES = 0x10 };

typedef void* (*CreateFn)(const HostLogContext*);
typedef int32_t (*HandleFn)(void*);
typedef int32_t (*KeyFn)(void*, const char16_t*, void*);
typedef int32_t (*RecordFn)(void*, void*);
typedef int32_t (*PositionFn)(void*, uint64_t);
typedef int32_t (*DeleteFn)(void*, const char16_t*, const char16_t*);

#endif
