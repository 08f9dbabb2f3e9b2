// Stream analysis over frames written inline: where the first frame is found, the free-format
// bitrate, the VBR probe that walks frame chains in the middle of the data, and the header search
// and the probe alone over bytes.
#include <gtest/gtest.h>

#include <string>

#include "codec/mpeg/gapless.h"
#include "codec/mpeg/mpg123_pump.h"
#include "codec/mpeg/stream_analysis.h"
#include "common/net/xnetfile.h"
#include "support/byte_builders.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

// MPEG-1 Layer III, 44.1 kHz, stereo, no CRC: FF FB, then bitrate index and rate index 0, then
// the mode byte. 128 kbit/s frames are 417 bytes, 32 kbit/s 104, free format at 400 kbit/s 1306.
std::string Frame(uint8_t bitrateIndex, size_t bytes) {
    std::string f(bytes, '\0');
    f[0] = '\xFF';
    f[1] = '\xFB';
    f[2] = char(bitrateIndex << 4);
    return f;
}
std::string Chain(uint8_t bitrateIndex, size_t bytes, int frames) {
    std::string out;
    for (int i = 0; i < frames; ++i) out += Frame(bitrateIndex, bytes);
    return out;
}
const std::string kFrame128 = Frame(9, 417);

struct Analysis {
    int64_t dataStart, dataEnd;
    uint32_t vbr, kbps, freeFormat;
    uint64_t leadingTagBytes;
};

// Analyses the bytes as Open does before it feeds the first read: trailing tags cut, the leading
// tag skipped, the first frame found, then the VBR probe and the totals.
Analysis Analyse(const std::string& bytes) {
    TempDir dir;
    const std::string path = dir.File("frames.mp3");
    WriteWholeFile(path, bytes);
    XNetFile source;
    EXPECT_TRUE(source.Open(Wide(path).c_str()));
    Mpg123Pump pump;
    pump.Attach(&source, HostLogContext{nullptr, nullptr, nullptr}, 0, u"");
    XByteBuffer leadingTag;
    const StreamAnalysis a = AnalyseStream(pump, source.GetSize(), 0, kNoEndSample, leadingTag);
    return {a.dataStart, a.dataEnd, a.vbr, a.firstFrame.kbps, a.firstFrame.freeFormat, leadingTag.Length()};
}

TEST(StreamAnalysis, FirstFrameIsOneWhoseNextHeaderFollowsIt) {
    // A sync word in the junk whose frame end holds no header is passed over.
    std::string junk(300, '\x11');
    junk.replace(40, 4, kFrame128.substr(0, 4));
    const std::string id3 = "ID3" + std::string{'\x03', '\0', '\0'} + testbytes::Syncsafe(200) + std::string(200, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        int64_t dataStart;
        uint32_t kbps, freeFormat;
    };
    const Case cases[] = {
        {"a false sync in leading junk", junk + Chain(9, 417, 20), 300, 128, 0},
        {"after a leading tag", id3 + Chain(9, 417, 20), 210, 128, 0},
        {"a free-format chain", Chain(0, 1306, 10), 0, 400, 1},
    };
    for (const Case& c : cases) {
        const Analysis a = Analyse(c.bytes);
        EXPECT_EQ(a.dataStart, c.dataStart) << c.what;
        EXPECT_EQ(a.dataEnd, int64_t(c.bytes.size())) << c.what;
        EXPECT_EQ(a.kbps, c.kbps) << c.what;
        EXPECT_EQ(a.freeFormat, c.freeFormat) << c.what;
    }
}

// A trailing APE tag that claims the whole file, the leading ID3v2 header included, leaves no
// audio: the data range is empty and the leading tag kept is no longer than the bytes before it.
TEST(StreamAnalysis, TrailingTagOverTheLeadingOneLeavesNoData) {
    using testbytes::Le32;
    const std::string id3 = "ID3" + std::string{'\x03', '\0', '\0'} + testbytes::Syncsafe(0);
    const std::string apeFooter = "APETAGEX" + Le32(1000) + Le32(68) + Le32(2) + Le32(0) + std::string(8, '\0');
    const std::string bytes = id3 + std::string(26, 'x') + apeFooter;
    ASSERT_EQ(bytes.size(), 68u);
    const Analysis a = Analyse(bytes);
    EXPECT_EQ(a.dataEnd, 0);
    EXPECT_EQ(a.dataStart, 0);
    EXPECT_LE(int64_t(a.leadingTagBytes), a.dataStart);
}

TEST(StreamAnalysis, VbrProbeWalksOnlyWholeChains) {
    // The probe reads from the middle of the data to one byte before its end, so the last frame
    // is cut there. Two 32 kbit/s sync words inside that frame form a chain of their own: a walk
    // that went on searching inside the cut frame would take the stream for VBR.
    std::string cbr = Chain(9, 417, 60);
    const size_t last = cbr.size() - 417;
    cbr.replace(last + 100, 4, Frame(1, 104).substr(0, 4));
    cbr.replace(last + 204, 4, Frame(1, 104).substr(0, 4));
    const std::string tag = "ID3" + std::string{'\x03', '\0', '\0'} + testbytes::Syncsafe(500) + std::string(500, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t vbr;
    };
    const Case cases[] = {
        {"a chain cut at the end of the probe", cbr, 0},
        // The probe starts in the first file and runs over the tag into the second.
        {"a tag between joined files of one bitrate", Chain(9, 417, 60) + tag + Chain(9, 417, 20), 0},
        {"joined files of two bitrates", Chain(9, 417, 60) + tag + Chain(11, 626, 20), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Analyse(c.bytes).vbr, c.vbr) << c.what;
}

TEST(StreamAnalysis, HeaderSearchAndVbrProbeOverBytesAlone) {
    auto at = [](const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); };
    const std::string chain = Chain(9, 417, 4) + std::string(64, '\0');
    const HeaderHit second = FindNextHeader(at(chain), uint32_t(chain.size()), 1);
    EXPECT_EQ(second.index, 417);
    EXPECT_EQ(second.header.kbps, 128u);
    // A header whose frame runs past the bytes is no hit.
    const std::string cut = kFrame128.substr(0, 300) + std::string(64, '\0');
    EXPECT_FALSE(FindNextHeader(at(cut), uint32_t(cut.size()), 0).Found());

    const std::string mixed = Chain(9, 417, 10) + Chain(11, 626, 10) + std::string(64, '\0');
    const VbrProbeResult vbr = ProbeVbr(at(mixed), uint32_t(mixed.size()));
    EXPECT_TRUE(vbr.vbr);
    EXPECT_GT(vbr.averageBitrate, 128000);
    EXPECT_LT(vbr.averageBitrate, 192000);
    const std::string cbr = Chain(9, 417, 20);
    EXPECT_FALSE(ProbeVbr(at(cbr), uint32_t(cbr.size())).vbr);
}

}  // namespace
