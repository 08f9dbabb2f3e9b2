// libFuzzer target: the frame-header parser with its Xing, Info, VBRI and LAME readers, at every
// offset of the input; a parse stays within the bytes it is given and yields a consistent record.
#include <cstdint>

#include "codec/mpeg/mpeg_header.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;

namespace {

// Offsets tried per input: enough to reach past a leading junk run without slowing every run.
constexpr size_t kMaxOffsets = 2048;

void CheckRecord(const MpegHeaderInfo& h, int32_t available) {
    if (h.sampleRate == 0) Fail("a valid header without a sample rate");
    if (h.coefficient != 48 && h.coefficient != 72 && h.coefficient != 144) Fail("samples per frame");
    if (h.channelCount != 1 && h.channelCount != 2) Fail("channel count");
    if (h.freeFormat && (h.kbps < 320 || h.kbps > 640)) Fail("free-format bitrate out of its range");
    if ((h.xingPresent || h.infoPresent || h.vbriPresent) && h.frameLength > uint32_t(available))
        Fail("encoder header read from a frame that does not fit");
    if (h.xingPresent && h.infoPresent) Fail("both Xing and Info");
    if (h.vbri.tableEntries > VbriFields::kMaxEntries) Fail("VBRI table longer than its room");
    if (h.LameEncoderDelay() > 4095 || h.LameEndPadding() > 4095) Fail("LAME delay or padding past 12 bits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size && i < kMaxOffsets; ++i) {
        const int32_t available = int32_t(size - i);
        MpegHeaderInfo info;
        if (!info.Check(data + i, available, false)) continue;
        info.Parse(data + i, available);
        CheckRecord(info, available);
        MpegHeaderInfo whole;
        if (whole.Check(data + i, available, true) && whole.frameLength > uint32_t(available))
            Fail("a checked frame runs past the bytes");
    }
    // The encoder-header readers alone, on the raw input.
    MpegHeaderInfo alone;
    alone.ParseXingFields(data, size);
    alone.ParseLameTag(data, size);
    return 0;
}
