// libFuzzer target: stream analysis over a file of any bytes: trailing tags cut, the leading tag
// skipped, the first frame found and the totals computed, as Open does before the first decode.
// The data range must stay within the file and the kept leading tag in front of it.
#include <cstdint>

#include "codec/mpeg/gapless.h"
#include "codec/mpeg/mpg123_pump.h"
#include "codec/mpeg/stream_analysis.h"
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

    Mpg123Pump pump;
    pump.Attach(&source, HostLogContext{nullptr, nullptr, nullptr}, 0, u"");
    XByteBuffer leadingTag;
    const StreamAnalysis a = AnalyseStream(pump, fileSize, 0, kNoEndSample, leadingTag);

    if (a.dataEnd < 0 || a.dataEnd > fileSize) Fail("trailing tags cut past the file");
    if (a.dataStart < 0 || a.dataStart > a.dataEnd) Fail("data start outside the data");
    if (int64_t(leadingTag.Length()) > a.dataStart) Fail("kept tag bytes past the data start");
    if (pump.BytesRead() > fileSize || pump.FeedOrigin() < 0 || pump.FeedOrigin() > pump.BytesRead())
        Fail("read position");
    if (a.lengthMs < 0 || a.totalSamples < 0) Fail("negative length");
    source.Close();
    return 0;
}
