// The output sample mode chosen from format, bit depth and option string, with per-channel state.
#include "common/xsampleconverter.h"

#include "common/xoptions.h"
#include "common/xwaveformat.h"

// ToInt64 gives 0 for an empty or non-numeric value, so a bare "-dither" ends up the same as no
// option.
void XDitherChannel::Init(uint32_t outputBits, const char16_t* options) {
    dither = 0;
    bits = outputBits;
    XOptions parsed;
    parsed.Parse(options);
    XString value;
    if (parsed.GetDither(value)) dither = uint32_t(value.ToInt64());
}

void XSampleConverter::Setup(uint32_t formatTag, uint32_t bitsPerSample, int32_t channelCount, const char16_t* options) {
    channels = channelCount;
    output = nullptr;
    if (formatTag == WAVE_FORMAT_IEEE_FLOAT) {
        // With the float tag each depth other than 64 selects 32-bit float, and the options are
        // not looked at.
        mode = bitsPerSample == 64 ? kFloat64 : kFloat32;
        return;
    }
    // A non-empty option string is enough for modes 6 and 7, even when it names no dither.
    bool withOptions = options && options[0] != 0;
    switch (bitsPerSample) {
        case 8: mode = kUInt8; return;
        case 32: mode = kInt32; return;
        case 16: mode = withOptions ? kInt16Channels : kInt16; break;
        case 24: mode = withOptions ? kInt24Channels : kInt24; break;
        default: return;
    }
    if (!withOptions) return;
    // States from an earlier setup are dropped, so each channel starts fresh.
    channelStates.Clear();
    for (int32_t i = 0; i < channelCount; ++i) channelStates.Add()->Init(bitsPerSample, options);
}
