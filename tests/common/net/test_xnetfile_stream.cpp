// XNetFile on http:// streams from the loopback test server: reads through the leftover bytes,
// seeks by byte ranges, resumes after drops (also from servers that ignore ranges), live ICY
// streams, refused answers and the lengths a server may claim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/net/xnetfile.h"
#include "platform/file_io.h"
#include "support/http_server.h"
#include "support/narrow.h"
#include "support/wide.h"

namespace {

using platform::FILE_BEGIN;

constexpr size_t kBodyBytes = 5000;

bool OpenUrl(XNetFile& input, const std::string& url) { return input.Open(Wide(url).c_str()); }

std::string ReadBytes(XNetFile& input, uint32_t length) {
    std::string bytes(length, '\0');
    bytes.resize(input.Read(reinterpret_cast<uint8_t*>(bytes.data()), length));
    return bytes;
}

// Reads in pieces of `piece` bytes until a read brings nothing.
std::string ReadToEnd(XNetFile& input, uint32_t piece) {
    std::string all;
    for (std::string got; !(got = ReadBytes(input, piece)).empty();) all += got;
    return all;
}

// The Range header of a request head, empty without one.
std::string RangeOf(const std::string& head) {
    const size_t at = head.find("\r\nRange: ");
    return at == std::string::npos ? "" : head.substr(at + 9, head.find("\r\n", at + 2) - at - 9);
}

std::vector<std::string> Ranges(const TestHttpServer& server) {
    std::vector<std::string> ranges;
    for (const std::string& head : server.Requests()) ranges.push_back(RangeOf(head));
    return ranges;
}

TEST(XNetFileStream, ReadsThroughTheLeftoverBytes) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XNetFile input;
    ASSERT_TRUE(OpenUrl(input, server.Url("/range/pattern5000")));
    EXPECT_TRUE(input.IsHttp());
    EXPECT_EQ(input.GetSize(), int64_t(kBodyBytes));
    EXPECT_EQ(Narrow(input.ContentType()), "audio/mpeg");
    EXPECT_EQ(input.Tell(), 0);
    const std::string expected = ServerPattern(kBodyBytes);
    EXPECT_EQ(ReadBytes(input, 100), expected.substr(0, 100));
    EXPECT_EQ(input.Tell(), 100);
    EXPECT_FALSE(input.IsAtEnd());
    EXPECT_EQ(ReadToEnd(input, 999), expected.substr(100));
    EXPECT_TRUE(input.IsAtEnd());
    EXPECT_EQ(input.Tell(), int64_t(kBodyBytes));
    EXPECT_EQ(ReadBytes(input, 10), "") << "the end needs no reconnect";
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(XNetFileStream, RequestText) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string port = std::to_string(server.Port());
    XNetFile input;
    EXPECT_FALSE(OpenUrl(input, server.Url(""))) << "no path: a single slash, which serves nothing";
    // A path outside ASCII goes out as UTF-8.
    EXPECT_FALSE(input.Open((Wide(server.Url("/-/caf")) + u"\u00e9.mp3").c_str()));
    // Line breaks in a URL start no header line: percent-encoded in the path, refused in the host.
    EXPECT_FALSE(OpenUrl(input, server.Url("/-/x\r\nRange: bytes=7-")));
    EXPECT_FALSE(OpenUrl(input, "http://127.0.0.1\r\nX-Injected: 1\r\n:" + port + "/-/pattern10"));
    // A space would end the request target early.
    EXPECT_FALSE(OpenUrl(input, server.Url("/-/a b.mp3")));
    const std::vector<std::string> heads = server.Requests();
    ASSERT_EQ(heads.size(), 4u);
    EXPECT_EQ(heads[0], "GET / HTTP/1.1\r\nUser-Agent: Sonvaltrix\r\nHost: 127.0.0.1:" + port +
                            "\r\nConnection: Close\r\n\r\n");
    EXPECT_EQ(heads[1].substr(0, heads[1].find("\r\n")), "GET /-/caf%C3%A9.mp3 HTTP/1.1");
    EXPECT_EQ(heads[2].substr(0, heads[2].find("\r\n")), "GET /-/x%0D%0ARange:%20bytes=7- HTTP/1.1");
    EXPECT_EQ(RangeOf(heads[2]), "");
    EXPECT_EQ(heads[3].substr(0, heads[3].find("\r\n")), "GET /-/a%20b.mp3 HTTP/1.1");
}

TEST(XNetFileStream, SeeksByByteRanges) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string expected = ServerPattern(kBodyBytes);
    // A server that honours ranges answers 206; one that claims to but ignores them answers 200
    // with the whole resource, whose first bytes are passed over.
    for (const char* options : {"range", "ranges=bytes"}) {
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + options + "/pattern5000"))) << options;
        ASSERT_TRUE(input.Seek(100, FILE_BEGIN)) << options;
        EXPECT_EQ(input.Tell(), 100);
        EXPECT_EQ(input.GetSize(), int64_t(kBodyBytes)) << "the range's own length does not replace it";
        EXPECT_EQ(ReadBytes(input, 50), expected.substr(100, 50)) << options;
        EXPECT_TRUE(input.Seek(150, FILE_BEGIN)) << "already there";
        ASSERT_TRUE(input.Seek(4990, FILE_BEGIN));
        EXPECT_EQ(ReadToEnd(input, 4096), expected.substr(4990)) << options;
        EXPECT_TRUE(input.IsAtEnd());
        EXPECT_FALSE(input.Seek(-1, FILE_BEGIN));
    }
    const std::vector<std::string> expectedRanges = {"", "bytes=100-5000", "bytes=4990-5000"};
    std::vector<std::string> ranges = Ranges(server);
    ASSERT_EQ(ranges.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(ranges.begin(), ranges.begin() + 3), expectedRanges);
    EXPECT_EQ(std::vector<std::string>(ranges.begin() + 3, ranges.end()), expectedRanges);
}

TEST(XNetFileStream, WithoutRangeSupportNothingMoves) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    for (const char* options : {"-", "ranges=none", "ranges=%20NONE%20", "range,nolength"}) {
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + options + "/pattern5000"))) << options;
        ReadBytes(input, 10);
        EXPECT_FALSE(input.Seek(100, FILE_BEGIN)) << options;
        EXPECT_EQ(input.Tell(), 10) << options;
        EXPECT_EQ(ReadBytes(input, 10), ServerPattern(20).substr(10)) << options;
    }
    EXPECT_EQ(server.Requests().size(), 4u) << "no request for a refused seek";
}

TEST(XNetFileStream, DroppedConnectionsResumeWithTheSameBytes) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string expected = ServerPattern(kBodyBytes);
    // "drop=1300" without "range": every resume is answered with the whole resource again.
    const char* const dropping[] = {"range,drop=1300", "drop=1300", "ranges=none,drop=1300",
                                    "range,drop=1300,hold=100,reset"};
    for (const char* options : dropping) {
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + options + "/pattern5000"))) << options;
        // A drop after some bytes of a read ends that read with them.
        EXPECT_EQ(ReadBytes(input, 4096), expected.substr(0, 1300)) << options;
        EXPECT_EQ(ReadToEnd(input, 4096), expected.substr(1300)) << options;
        EXPECT_TRUE(input.IsAtEnd()) << options;
    }
    const std::vector<std::string> once = {"", "bytes=1300-5000", "bytes=2600-5000", "bytes=3900-5000"};
    std::vector<std::string> all;
    for (size_t i = 0; i < std::size(dropping); ++i) all.insert(all.end(), once.begin(), once.end());
    EXPECT_EQ(Ranges(server), all);
}

TEST(XNetFileStream, ResumesThatBringNothingAreBounded) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XNetFile input;
    // 1300 bytes, then every resume is refused with a 404.
    ASSERT_TRUE(OpenUrl(input, server.Url("/range,drop=1300,serve=1/pattern5000")));
    EXPECT_EQ(ReadToEnd(input, 4096), ServerPattern(1300));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadBytes(input, 4096), "");
    EXPECT_FALSE(input.IsAtEnd());
    EXPECT_FALSE(input.StreamFailure().IsEmpty());
    EXPECT_EQ(server.Requests().size(), 4u) << "the open and three resumes";
    // The length promises more than comes, and each resume (answered from the first byte) breaks at
    // the same byte: the reason names the break.
    XNetFile longer;
    ASSERT_TRUE(OpenUrl(longer, server.Url("/length=6000/pattern5000")));
    EXPECT_EQ(ReadToEnd(longer, 4096), ServerPattern(5000));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadBytes(longer, 4096), "");
    const std::string why = Narrow(longer.StreamFailure());
    EXPECT_NE(why.find("resumes that brought no data. 127.0.0.1:" + std::to_string(server.Port()) +
                       " closed the connection after the byte 5000, before the body's end."),
              std::string::npos)
        << why;
}

TEST(XNetFileStream, BodyWithoutALengthEndsWhereTheServerCloses) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    struct Case {
        const char* options;
        bool ends;  // false: the stream broke and cannot be resumed without repeating bytes
    } cases[] = {
        {"icy,drop=3000", true},
        {"http10,nolength,drop=3000", true},
        {"nolength,drop=3000", true},
        {"chunked,drop=3000", false},  // a close before the last chunk broke the body
        // The reset comes after the client has taken the bytes. (A live station's resumes: below.)
        {"http10,nolength,drop=3000,hold=300,reset", false},
    };
    for (const Case& c : cases) {
        const size_t before = server.Requests().size();
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + c.options + "/pattern5000"))) << c.options;
        EXPECT_EQ(input.GetSize(), 0) << c.options;
        EXPECT_FALSE(input.Seek(100, FILE_BEGIN)) << c.options;
        EXPECT_EQ(ReadToEnd(input, 1000), ServerPattern(3000)) << c.options;
        EXPECT_EQ(ReadBytes(input, 1000), "") << c.options;
        EXPECT_EQ(input.IsAtEnd(), c.ends) << c.options;
        EXPECT_EQ(input.StreamFailure().IsEmpty(), c.ends) << c.options;
        EXPECT_EQ(input.Tell(), 3000) << c.options;
        EXPECT_EQ(server.Requests().size(), before + 1) << c.options << ": a new request would replay the stream";
    }
}

TEST(XNetFileStream, LiveStreamsResumeAfterADrop) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string expected = ServerPattern(10000);
    // A live station goes on where it was: each connection carries 3000 bytes and then breaks. Live
    // by its ICY status line, or by icy-* headers after an HTTP one.
    for (const char* options : {"icy,live,drop=3000,hold=300,reset", "nolength,metaint=1000,live,drop=3000,hold=300,reset"}) {
        const size_t before = server.Requests().size();
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + options + "/pattern10000"))) << options;
        EXPECT_TRUE(ReadToEnd(input, 1000) == expected) << options;
        EXPECT_TRUE(input.IsAtEnd()) << options;
        EXPECT_TRUE(input.StreamFailure().IsEmpty()) << Narrow(input.StreamFailure());
        const std::vector<std::string> heads = server.Requests();
        ASSERT_EQ(heads.size(), before + 4) << options;
        for (size_t i = before; i < heads.size(); ++i) EXPECT_EQ(RangeOf(heads[i]), "") << options;
    }
}

TEST(XNetFileStream, ChunkedBodyEndsWithItsLastChunk) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string expected = ServerPattern(200000);
    // Also with ICY metadata inside the chunks' data.
    for (const char* options : {"chunked", "chunked,metaint=1000"}) {
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + options + "/pattern200000"))) << options;
        EXPECT_EQ(input.GetSize(), 0) << options;
        EXPECT_TRUE(ReadToEnd(input, 65536) == expected) << options;
        EXPECT_TRUE(input.IsAtEnd()) << options;
        EXPECT_TRUE(input.StreamFailure().IsEmpty()) << options;
    }
}

TEST(XNetFileStream, ResumeAnswersStartWhereAsked) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string expected = ServerPattern(kBodyBytes);
    struct Case {
        const char* options;  // for the 206 answer to "bytes=100-5000"
        bool accepted;
    } cases[] = {
        {"range", true},
        {"range,shift=-40", true},  // the 40 bytes before the offset are skipped
        {"range,shift=-100", true},
        {"range,shift=40", false},
        {"range,badrange=-", false},
        {"range,badrange=bytes%20100-4999%2F*", true},
        {"range,badrange=BYTES%20100-4999%2F5000", true},
        {"range,badrange=bytes%20100-4999", false},
        {"range,badrange=bytes=100-4999%2F5000", false},
        {"range,badrange=items%20100-4999%2F5000", false},
        {"range,badrange=bytes%20100-99%2F5000", false},
        {"range,badrange=bytes%20100-4999%2F5000x", false},
        {"range,badrange=bytes%20-4999%2F5000", false},
        {"range,badrange=bytes%2099999999999999999999-4999%2F5000", false},
    };
    for (const Case& c : cases) {
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + c.options + "/pattern5000"))) << c.options;
        EXPECT_EQ(input.Seek(100, FILE_BEGIN), c.accepted) << c.options;
        EXPECT_EQ(input.StreamFailure().IsEmpty(), c.accepted) << c.options;
        // A refused answer gives no byte, also when the read tries again.
        EXPECT_EQ(ReadToEnd(input, 1000), c.accepted ? expected.substr(100) : "") << c.options;
    }
}

TEST(XNetFileStream, IcyMetadataIsRemovedByItsInterval) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    // Many receives, so that blocks fall across their edges; the head's own body bytes too.
    const std::string expected = ServerPattern(200000);
    for (const char* options : {"icy,metaint=1000", "icy,metaint=16000", "http10,nolength,metaint=777", "icy,metaint=1"}) {
        for (uint32_t piece : {1000u, 65536u}) {
            XNetFile input;
            ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/") + options + "/pattern200000"))) << options;
            EXPECT_TRUE(ReadToEnd(input, piece) == expected) << options << " in pieces of " << piece;
            EXPECT_TRUE(input.IsAtEnd()) << options;
        }
    }
}

TEST(XNetFileStream, RefusedAnswersFailTheOpenWithTheirCause) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string peer = "127.0.0.1:" + std::to_string(server.Port());
    const struct {
        std::string url;
        std::string cause;
    } refused[] = {
        {server.Url("/status=404/x"), "The server answered with HTTP status 404."},
        {server.Url("/status=301/x"), "HTTP status 301, a redirect to '/elsewhere', which is not followed."},
        {server.Url("/status=302/x"), "HTTP status 302, a redirect"},
        {server.Url("/status=500/x"), "HTTP status 500."},
        {server.Url("/close/x"), peer + " closed the connection without an answer."},
        {server.Url("/headjunk/x"), peer + " answered with a head longer than 16384 bytes."},
        {server.Url("/-/missing.mp3"), "HTTP status 404."},
        {"http://127.0.0.1:" + std::to_string(server.ClosedPort()) + "/x",
         "The connection to 127.0.0.1:" + std::to_string(server.ClosedPort()) + " was refused."},
        // No blank line before the peer closes.
        {server.Url("/raw/HTTP%2F1.1%20200%20OK%0D%0A"), peer + " answered with a malformed head"},
        {server.Url("/raw/HTTP%2F1.1%20OK%0D%0A%0D%0A"), "has no HTTP or ICY status line"},
        // Answers that contradict the request, or that would put metadata into the audio.
        {server.Url("/from=100/pattern5000"),
         "The server answered a request for the whole resource with the bytes from 100."},
        {server.Url("/from=0,badrange=bytes%20x/pattern5000"), "a 206 answer without a valid Content-Range"},
        // A 206 for one part must carry its Content-Range; without it nothing shows where it starts.
        {server.Url("/from=100,badrange=-/pattern5000"), "a 206 answer without a valid Content-Range"},
        {server.Url("/icy,badmetaint=-8192/pattern20000"), "icy-metaint value '-8192' is not a positive number"},
        {server.Url("/icy,badmetaint=0/pattern20000"), "icy-metaint value '0'"},
        {server.Url("/icy,badmetaint=8192x/pattern20000"), "icy-metaint value '8192x'"},
    };
    for (const auto& c : refused) {
        XNetFile input;
        EXPECT_FALSE(OpenUrl(input, c.url)) << c.url;
        EXPECT_NE(Narrow(input.StreamFailure()).find(c.cause), std::string::npos)
            << c.url << ": " << Narrow(input.StreamFailure());
        EXPECT_EQ(ReadBytes(input, 100).size(), 0u) << c.url;
    }
    // A 206 from the first byte is the whole resource.
    XNetFile whole;
    ASSERT_TRUE(OpenUrl(whole, server.Url("/from=0/pattern5000")));
    EXPECT_EQ(ReadToEnd(whole, 1000), ServerPattern(5000));
    for (const char* options : {"status=203", "http10", "icy"}) {
        XNetFile input;
        EXPECT_TRUE(OpenUrl(input, server.Url(std::string("/") + options + "/pattern10"))) << options;
    }
}

TEST(XNetFileStream, UrlsThatCouldReachAnotherPlaceAreRefusedBeforeAnyRequest) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string port = std::to_string(server.Port());
    const struct {
        std::string url;
        const char* cause;
    } refused[] = {
        // 16 bits of this port are the server's own.
        {"http://127.0.0.1:" + std::to_string(server.Port() + 65536) + "/-/pattern10", "is not a number from 1 to 65535"},
        {"http://user:pass@127.0.0.1:" + port + "/-/pattern10", "user name or password"},
        {"http://[127.0.0.1]:" + port + "/-/pattern10", "IPv6"},
        {"http://[::1:" + port + "/-/pattern10", "bracket"},
        {server.Url("/-/pattern10%00.mp3"), "%00"},
    };
    for (const auto& c : refused) {
        XNetFile input;
        EXPECT_FALSE(OpenUrl(input, c.url)) << c.url;
        EXPECT_NE(Narrow(input.StreamFailure()).find(c.cause), std::string::npos) << Narrow(input.StreamFailure());
    }
    EXPECT_EQ(server.Requests().size(), 0u);
}

TEST(XNetFileStream, LengthsAServerMayClaim) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    struct Case {
        const char* length;
        int64_t size;
        bool seekable;
    } cases[] = {
        {"length=%2042%20", 42, true},
        {"length=0", 0, false},
        {"nolength", 0, false},
        {"length=-5", -5, false},
        {"length=99999999999999999999999", 0, false},  // too long for 64 bits: no length
        {"length=9223372036854775807", INT64_MAX, true},
        {"length=9223372036854775808", 0, false},
        {"length=18446744073709551620", 0, false},  // wraps to 4 in 64 bits
        {"length=123456789012345678", 123456789012345678, true},
    };
    for (const Case& c : cases) {
        XNetFile input;
        ASSERT_TRUE(OpenUrl(input, server.Url(std::string("/range,") + c.length + "/pattern100"))) << c.length;
        EXPECT_EQ(input.GetSize(), c.size) << c.length;
        ReadBytes(input, 1);
        EXPECT_EQ(input.Seek(2, FILE_BEGIN), c.seekable) << c.length;
    }
}

}  // namespace
