// XNetFile's byte ranges against nginx with its stock configuration (its 206 answers carry no
// Accept-Ranges): seeks one after another, the end of the resource, reads at an offset by a range
// of their own; and a 416 from the loopback test server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/net/xnetfile.h"
#include "platform/file_io.h"
#include "support/http_server.h"
#include "support/narrow.h"
#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

using platform::FILE_BEGIN;

constexpr size_t kBytes = 300000;

std::string ReadBytes(XNetFile& input, uint32_t length) {
    std::string bytes(length, '\0');
    bytes.resize(input.Read(reinterpret_cast<uint8_t*>(bytes.data()), length));
    return bytes;
}

// The Range headers of the requests nginx answered ("-" for none), each answered as asked (a
// 206 for a range), in sorted order: nginx logs a request when its connection ends.
std::vector<std::string> RangesAnswered(const NginxServer& nginx, size_t expected) {
    std::vector<std::string> ranges;
    for (const NginxServer::Request& r : nginx.Requests(expected)) {
        EXPECT_EQ(r.status, r.range == "-" ? 200 : 206) << r.range;
        ranges.push_back(r.range);
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

class NginxRanges : public ::testing::Test {
protected:
    void SetUp() override {
        WriteWholeFile(dir.File("pattern.mp3"), ServerPattern(kBytes));
        ASSERT_TRUE(nginx.Running()) << "nginx did not start";
        ASSERT_TRUE(input.Open(Wide(nginx.Url("pattern.mp3")).c_str()));
    }

    TempDir dir;
    NginxServer nginx{dir.Path()};
    XNetFile input;
    const std::string expected = ServerPattern(kBytes);
};

TEST_F(NginxRanges, EverySeekOfAChainMoves) {
    ReadBytes(input, 1000);
    for (int64_t to : {int64_t(150000), int64_t(20000), int64_t(kBytes - 10), int64_t(1)}) {
        ASSERT_TRUE(input.Seek(to, FILE_BEGIN)) << to;
        EXPECT_EQ(input.Tell(), to);
        EXPECT_EQ(ReadBytes(input, 5000), expected.substr(size_t(to), 5000)) << to;
    }
    input.Close();
    EXPECT_EQ(RangesAnswered(nginx, 5),
              (std::vector<std::string>{"-", "bytes=1-300000", "bytes=150000-300000", "bytes=20000-300000",
                                        "bytes=299990-300000"}));
}

TEST_F(NginxRanges, NoRequestAsksForBytesPastTheEnd) {
    for (int64_t to : {int64_t(kBytes), int64_t(kBytes) + 5000}) {
        EXPECT_TRUE(input.Seek(to, FILE_BEGIN)) << to;
        EXPECT_EQ(ReadBytes(input, 100), "") << to;
        EXPECT_TRUE(input.IsAtEnd()) << to;
        EXPECT_TRUE(input.StreamFailure().IsEmpty()) << to;
    }
    // Still seekable: back into the resource.
    ASSERT_TRUE(input.Seek(7, FILE_BEGIN));
    EXPECT_EQ(ReadBytes(input, 10), expected.substr(7, 10));
    input.Close();
    EXPECT_EQ(nginx.Requests(2).size(), 2u) << "the open and the seek back";
}

TEST_F(NginxRanges, ReadsAtAnOffsetLeaveTheStreamWhereItWas) {
    EXPECT_EQ(ReadBytes(input, 1234), expected.substr(0, 1234));
    struct Case {
        int64_t offset;
        uint64_t n;
        ReadResult result;
        uint64_t got;
    } cases[] = {
        {150000, 100000, ReadResult::kRead, 100000},   // more than one receive
        // Small reads near one another: one range ending at the end serves the tail's.
        {int64_t(kBytes) - 2048, 2048, ReadResult::kRead, 2048},
        {int64_t(kBytes) - 100, 131, ReadResult::kShort, 100},
        {int64_t(kBytes) - 10000, 32, ReadResult::kRead, 32},
        {int64_t(kBytes), 10, ReadResult::kShort, 0},  // nothing there: no request
        {int64_t(kBytes) + 10, 10, ReadResult::kShort, 0},
        {-1, 10, ReadResult::kFailed, 0},
        {1000, 10, ReadResult::kRead, 10},  // a range from the offset on
        {5000, 131, ReadResult::kRead, 131},
    };
    for (const Case& c : cases) {
        std::string bytes(c.n, '\0');
        uint64_t got = 99;
        EXPECT_EQ(input.ReadAt(c.offset, reinterpret_cast<uint8_t*>(bytes.data()), c.n, &got), c.result) << c.offset;
        EXPECT_EQ(got, c.got) << c.offset;
        if (c.got) {
            EXPECT_TRUE(bytes.substr(0, c.got) == expected.substr(size_t(c.offset), c.got)) << c.offset;
        }
    }
    EXPECT_EQ(input.Tell(), 1234);
    EXPECT_EQ(ReadBytes(input, 4000), expected.substr(1234, 4000));
    input.Close();
    EXPECT_EQ(RangesAnswered(nginx, 4),
              (std::vector<std::string>{"-", "bytes=1000-17383", "bytes=150000-249999", "bytes=283616-299999"}));
}

// A length larger than the body: the resume after the body asks for bytes the server does not
// have, and its 416 ends the stream with a reason.
TEST(XNetFileRanges, A416EndsTheReadWithAReason) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XNetFile input;
    ASSERT_TRUE(input.Open(Wide(server.Url("/range,length=8000/pattern5000")).c_str()));
    std::string all;
    for (std::string got; !(got = ReadBytes(input, 1000)).empty();) all += got;
    EXPECT_EQ(all, ServerPattern(5000));
    EXPECT_FALSE(input.IsAtEnd());
    EXPECT_NE(Narrow(input.StreamFailure()).find("416"), std::string::npos) << Narrow(input.StreamFailure());
    EXPECT_EQ(server.Requests().size(), 2u) << "no resume after the 416";
}

// A stream that cannot seek cannot read at an offset either.
TEST(XNetFileRanges, ReadAtNeedsRangesAndALength) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    for (const char* options : {"-", "range,nolength", "icy"}) {
        XNetFile input;
        ASSERT_TRUE(input.Open(Wide(server.Url(std::string("/") + options + "/pattern5000")).c_str())) << options;
        uint8_t bytes[10];
        EXPECT_EQ(input.ReadAt(100, bytes, 10), ReadResult::kFailed) << options;
        EXPECT_EQ(ReadBytes(input, 10), ServerPattern(10)) << options;
    }
    EXPECT_EQ(server.Requests().size(), 3u);
}

}  // namespace
