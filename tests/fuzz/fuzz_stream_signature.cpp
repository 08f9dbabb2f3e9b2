// libFuzzer target: the signature reader of other audio formats and MPEG containers (RIFF chunks,
// MP4 boxes and descriptors, Matroska codec IDs), and the frame-run confirmation at every offset;
// both stay within the bytes given and answer consistently.
#include <cstdint>

#include "codec/mpeg/frame_run.h"
#include "codec/mpeg/stream_signature.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;

namespace {

// Offsets tried for a run per input.
constexpr size_t kMaxOffsets = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const StreamSignature s = ReadStreamSignature(data, size);
    if ((s.kind == SignatureKind::kNone) != s.format.IsEmpty()) Fail("a name for no known format, or a format without one");
    if (s.framed && s.kind != SignatureKind::kMpegContainer) Fail("framing without an MPEG container");
    if (s.moreAt != -1 && (s.kind != SignatureKind::kNone || s.moreAt <= 0)) Fail("a further read where none is due");
    // The same bytes taken for top-level boxes read further on in an MP4 file.
    const StreamSignature boxes = ReadIsoMediaBoxes(data, size);
    if (boxes.kind == SignatureKind::kOtherFormat && boxes.format.IsEmpty()) Fail("another format without a name");
    for (size_t i = 0; i < size && i < kMaxOffsets; ++i) {
        const bool strict = ConfirmsFrameRun(data, uint32_t(size), uint32_t(i), kRunPastJunk, true);
        if (strict && !ConfirmsFrameRun(data, uint32_t(size), uint32_t(i), kRunInFramedContainer, true))
            Fail("a contiguous run not confirmed when gaps are allowed");
        if (MeanRunBitrate(data, uint32_t(size), uint32_t(i), 8) > 640000) Fail("a mean bitrate above any frame's");
    }
    return 0;
}
