// Conversion of libmpg123's interleaved float samples into the output sample formats.
#pragma once

#include <cstdint>

#include "common/xsampleconverter.h"

// Bytes one output sample takes in a mode; 0 for a mode that is not known.
uint32_t SampleBytesOfMode(int32_t mode);

// Converts count samples of in to out. The by-channel modes take each channel's output bits
// from channelBits (channels entries; sample i belongs to channel i mod channels); a missing
// entry counts as the mode's own width.
void ConvertFloatSamples(int32_t mode, const float* in, uint32_t count, uint8_t* out, const uint32_t* channelBits,
                         int32_t channels);
