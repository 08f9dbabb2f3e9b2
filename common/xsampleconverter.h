// The output sample mode chosen from format, bit depth and option string, with per-channel state.
#pragma once

#include <cstdint>

#include "common/xlist.h"

// State of one output channel in the modes that carry one (6 and 7).
struct XDitherChannel {
    // bits = the output bits (16 or 24); dither = the integer value of the "dither" option, 0 without it.
    void Init(uint32_t bits, const char16_t* options);

    uint32_t bits = 0;
    uint32_t dither = 0;
};

class XSampleConverter {
public:
    // Output sample of each conversion mode.
    enum Mode : int32_t {
        kInt16 = 0,          // signed 16-bit
        kInt24 = 1,          // signed 24-bit, 3 bytes little-endian
        kUInt8 = 2,          // unsigned 8-bit (offset 128)
        kInt32 = 3,          // signed 32-bit
        kFloat32 = 4,        // 32-bit IEEE float
        kFloat64 = 5,        // 64-bit IEEE float
        kInt16Channels = 6,  // signed 16-bit through the per-channel state
        kInt24Channels = 7,  // signed 24-bit through the per-channel state
    };

    XSampleConverter() = default;
    XSampleConverter(const XSampleConverter&) = delete;
    XSampleConverter& operator=(const XSampleConverter&) = delete;

    // Chooses the mode for a new output format; a bit depth without a mode keeps the old one.
    void Setup(uint32_t formatTag, uint32_t bitsPerSample, int32_t channels, const char16_t* options);

    uint8_t* output = nullptr;  // set by the conversion in progress
    int32_t channels = 0;
    int32_t mode = kInt16;
    XNamedList<XDitherChannel> channelStates;
};
