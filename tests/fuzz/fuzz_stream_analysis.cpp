// libFuzzer target: stream analysis over a file of any bytes: trailing tags cut, the leading tag
// skipped, the first frame found and the totals computed, as Open does before the first decode.
// The data range must stay within the file and the kept leading tag in front of it.
#include <cstdint>

#include "codec/mpeg/mpeg_stream.h"
#include "common/net/xnetfile.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;
using fuzzsupport::ScratchFile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch("fuzz_analysis");
    scratch.Write(data, size);
    XNetFile source;
    if (!source.Open(scratch.Wide())) Fail("the scratch file does not open");
    const int64_t fileSize = source.GetSize();
    if (fileSize != int64_t(size)) Fail("file size");
    if (fileSize == 0) return 0;

    clsmpeg123 stream;
    stream.source = &source;
    stream.sourceSize = fileSize;
    stream.StripTrailingTags();
    stream.dataEnd = stream.sourceSize;
    if (stream.dataEnd < 0 || stream.dataEnd > fileSize) Fail("trailing tags cut past the file");
    if (!stream.input.Resize(clsmpeg123::kChunkBytes, false, false, 0)) return 0;
    stream.input.SetLength(0);
    stream.TopUpInputBuffer();
    stream.AnalyseStreamStart();

    if (stream.dataStart < 0 || stream.dataStart > stream.dataEnd) Fail("data start outside the data");
    if (int64_t(stream.leadingTag.Length()) > stream.dataStart) Fail("kept tag bytes past the data start");
    if (stream.bytesRead > fileSize || stream.feedOrigin < 0 || stream.feedOrigin > stream.bytesRead)
        Fail("read position");
    if (stream.lengthMs < 0 || stream.totalSamples < 0) Fail("negative length");
    source.Close();
    return 0;
}
