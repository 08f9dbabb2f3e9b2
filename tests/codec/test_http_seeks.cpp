// Seeks on http:// streams: four-minute files made here by lame and twolame, served by nginx with its
// stock handling of ranges, give after every seek of a chain what mpg123 decodes of the local file
// from the target, with the target's position; a stream without a length seeks forward exactly
// and refuses to go back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/handle_io.h"
#include "support/float_decode.h"
#include "support/http_server.h"
#include "support/log_file.h"
#include "support/nginx_server.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"

namespace {

class HttpSeeks : public ::testing::Test {
    ScopedRegistry registry;
};

constexpr int64_t kRate = 44100;

// What the stream hands out after a seek is the local decode from the target, sample for sample.
void ExpectFromTarget(const std::vector<float>& full, const FloatDecode& part, int64_t target, const std::string& what) {
    const size_t from = size_t(target) * 2;
    ASSERT_LE(from + part.pcm.size(), full.size()) << what;
    EXPECT_TRUE(std::equal(part.pcm.begin(), part.pcm.end(), full.begin() + int64_t(from))) << what;
    ASSERT_FALSE(part.blocks.empty()) << what;
    EXPECT_EQ(part.blocks.front().positionMs, target * 1000 / kRate) << what;
}

// The text of a UTF-16LE log file.
std::string LogText(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i + 1] ? '?' : bytes[i];
    return text;
}

TEST_F(HttpSeeks, ChainedSeeksOverNginxGiveTheLocalDecodeFromEachTarget) {
    TempDir dir;
    NginxServer nginx(dir.Path());
    ASSERT_TRUE(nginx.Running()) << "nginx did not start";
    ASSERT_TRUE(MakeSeekTestFiles(dir));
    for (const char* name : {"cbr.mp3", "vbr.mp3", "abr.mp3", "noheader.mp3", "layer2.mp2"}) {
        const std::vector<float> full = Mpg123Floats(dir.File(name), dir);
        const int64_t total = int64_t(full.size() / 2);
        ASSERT_GT(total, 240 * kRate - 2304) << name;
        // Length and bitrate as the local file has them: the stream is measured the same way.
        FloatDecode local(dir.File(name));
        FloatDecode stream(nginx.Url(name));
        ASSERT_TRUE(local.opened && stream.opened) << name;
        const uint64_t lengths[] = {stream.open.audioInfo.lengthMs, local.open.audioInfo.lengthMs};
        const uint32_t bitrates[] = {stream.open.audioInfo.bitrate, local.open.audioInfo.bitrate};
        EXPECT_EQ(lengths[0], lengths[1]) << name;
        EXPECT_EQ(bitrates[0], bitrates[1]) << name;
        ASSERT_TRUE(stream.Run(2)) << name;
        // Forward, back, far ahead, into the last 0.2 s (decoded to the end), back to the start.
        for (int64_t p : {total / 2, total / 10, total * 9 / 10, total - 8820, int64_t(1)}) {
            const std::string what = std::string(name) + " at " + std::to_string(p);
            stream.pcm.clear();
            stream.blocks.clear();
            EXPECT_EQ(stream.decoder.SetPosition(uint64_t(p)), 1) << what;
            const bool toEnd = p == total - 8820;
            ASSERT_TRUE(stream.Run(toEnd ? SIZE_MAX : 3)) << what;
            ExpectFromTarget(full, stream, p, what);
            EXPECT_EQ(stream.Frames(), toEnd ? size_t(total - p) : size_t(3 * kRate / 2)) << what;
        }
    }
}

// A stream without a length (nor ranges): a seek forward reads and drops up to the target, a seek
// back answers 0 with an error line and the stream goes on from where it was.
TEST_F(HttpSeeks, StreamWithoutALengthSeeksForwardOnly) {
    TempDir dir;
    TestHttpServer server(dir.Path());
    ASSERT_TRUE(server.Running());
    const std::string wav = dir.File("sweep.wav");
    ASSERT_EQ(std::system(("sox -D -n -r 44100 -c 2 -b 16 " + wav + " synth 30 sine 100-8000 vol 0.5 && lame --quiet -V2 " +
                           wav + " " + dir.File("live.mp3"))
                              .c_str()),
              0);
    const std::vector<float> full = Mpg123Floats(dir.File("live.mp3"), dir);
    for (const char* options : {"nolength", "icy"}) {
        const std::string log = dir.File(std::string(options) + ".log");
        platform::HANDLE errors = CreateLogFile(log);
        ASSERT_TRUE(platform::IsValidHandle(errors));
        const HostLogContext logs{errors, nullptr, nullptr};
        {
            FloatDecode stream(server.Url(std::string("/") + options + "/live.mp3"), OPEN_DECODE | OPEN_AUDIOINFO, &logs);
            ASSERT_TRUE(stream.opened && stream.Run(2)) << options;
            const int64_t forward = 20 * kRate + 77;
            stream.pcm.clear();
            stream.blocks.clear();
            EXPECT_EQ(stream.decoder.SetPosition(uint64_t(forward)), 1) << options;
            ASSERT_TRUE(stream.Run(2)) << options;
            ExpectFromTarget(full, stream, forward, std::string(options) + " forward");
            EXPECT_EQ(LogText(log), "") << options;

            const int64_t here = forward + int64_t(stream.Frames());
            stream.pcm.clear();
            stream.blocks.clear();
            EXPECT_EQ(stream.decoder.SetPosition(uint64_t(5 * kRate)), 0) << options;
            EXPECT_NE(LogText(log), "") << options << ": the refusal is said";
            ASSERT_TRUE(stream.Run()) << options;
            ExpectFromTarget(full, stream, here, std::string(options) + " after the refused seek back");
            EXPECT_EQ(here + int64_t(stream.Frames()), int64_t(full.size() / 2)) << options;
        }
        platform::CloseHandle(errors);
    }
}

}  // namespace
