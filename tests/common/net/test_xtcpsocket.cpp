// XTCPSocket against the loopback test server: the request text, the two receive modes and the
// byte limit, head look-ups, connect failures, time-outs; and the URL helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/net/http.h"
#include "common/net/xtcpsocket.h"
#include "support/http_server.h"
#include "support/narrow.h"

namespace {

std::string PercentEncode(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (std::isalnum(c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string Received(const XTCPSocket& s) {
    return std::string(reinterpret_cast<const char*>(s.Response().Data()), s.Response().Length());
}

// Connects to the server and asks for path, a percent-encoded raw answer when raw is given.
bool Fetch(XTCPSocket& s, const TestHttpServer& server, const std::string& path, uint32_t mode = 0,
           uint32_t maxBytes = 0, uint32_t timeoutMs = 25000) {
    return s.Connect("127.0.0.1", uint32_t(server.Port()), "Sonvaltrix", timeoutMs) &&
           s.SendRequest(path.c_str(), "Connection: Close", "HTTP/1.1") && s.ReceiveResponse(mode, maxBytes);
}

std::string RawPath(const std::string& answer, const std::string& options = "raw") {
    return "/" + options + "/" + PercentEncode(answer);
}

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(HttpUrl, SplitsHostPortAndPath) {
    struct Case {
        const char16_t* url;
        const char* host;
        uint32_t port;
        const char* path;
    } cases[] = {
        {u"http://host:8000/live", "host", 8000, "/live"},
        {u"host:8000/a", "host", 8000, "/a"},
        {u"http://host", "host", 80, ""},
        {u"http://host:/a", "host", 80, "/a"},  // an empty port is the default one
        {u"http://host:00065535/", "host", 65535, "/"},
        {u"http://host:1", "host", 1, ""},
        {u"http://h/a?b=c#d", "h", 80, "/a?b=c#d"},
        {u"http://h:90/x:1/y@z", "h", 90, "/x:1/y@z"},  // an at sign in the path is no user information
        {u"http://h/%2500%0", "h", 80, "/%2500%0"},
        {u"ftp://h/x", "h", 80, "/x"},
    };
    for (const Case& c : cases) {
        XString host, path, problem;
        uint32_t port = 0;
        EXPECT_TRUE(ParseHttpUrl(c.url, host, port, path, problem)) << c.host << ": " << Narrow(problem);
        EXPECT_EQ(Narrow(host), c.host) << c.host;
        EXPECT_EQ(port, c.port) << c.host;
        EXPECT_EQ(Narrow(path), c.path) << c.host;
        EXPECT_EQ(Narrow(problem), "");
    }
}

TEST(HttpUrl, RefusesWhatCouldReachAnotherPlace) {
    struct Case {
        const char16_t* url;
        const char* says;  // a piece of the reason
    } cases[] = {
        {u"http://127.0.0.1:73616/x.mp3", "port '73616'"},  // would wrap to 8080 in 16 bits
        {u"http://h:65536/", "from 1 to 65535"},
        {u"http://h:0/", "port '0'"},
        {u"http://h:x/a", "port 'x'"},
        {u"http://h: 81", "port ' 81'"},
        {u"http://h:-1/", "port '-1'"},
        {u"http://h:99999999999999999999/", "from 1 to 65535"},
        {u"http://h:80:81/", "port '80:81'"},
        {u"http://user:pass@127.0.0.1:8000/a.mp3", "user name or password"},
        {u"http://@h/", "user name or password"},
        {u"http://[::1]:8000/a.mp3", "IPv6 address"},
        {u"http://[::1/a.mp3", "bracket"},
        {u"http://::1]/a.mp3", "bracket"},
        {u"http://:8000/a.mp3", "no host"},
        {u"http:///a.mp3", "no host"},
        {u"http://h/a%00.mp3", "%00"},
        {u"http://h/a%00", "%00"},
    };
    for (const Case& c : cases) {
        XString host, path, problem;
        uint32_t port = 0;
        EXPECT_FALSE(ParseHttpUrl(c.url, host, port, path, problem)) << c.says;
        EXPECT_NE(Narrow(problem).find(c.says), std::string::npos) << Narrow(problem);
    }
}

TEST(HttpUrl, PathsArePercentEncodedForTheRequestLine) {
    struct Case {
        const char16_t* path;
        const char* target;
    } cases[] = {
        {u"", "/"},
        {u"/a b.mp3", "/a%20b.mp3"},
        {u"/caf\u00e9/\u266b", "/caf%C3%A9/%E2%99%AB"},  // UTF-8 bytes
        {u"/%41%20already", "/%41%20already"},            // an encoded path is not encoded twice
        {u"/q?a=1&b=@:+;,!$'()*~", "/q?a=1&b=@:+;,!$'()*~"},
        {u"/\"<>\\^`{|}", "/%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {u"/\t\r\n\x7f", "/%09%0D%0A%7F"},
    };
    for (const Case& c : cases) EXPECT_EQ(Narrow(EncodeHttpPath(c.path)), c.target) << c.target;
}

TEST(HttpUrl, DottedAddressPieces) {
    XString rest = u"192.168.1.20", first;
    std::vector<std::string> pieces;
    for (int i = 0; i < 5; ++i) {
        SplitFirstToken(first, rest);
        pieces.push_back(Narrow(first));
    }
    EXPECT_EQ(pieces, (std::vector<std::string>{"192", "168", "1", "20", ""}));
    EXPECT_TRUE(IsAllDigits(u"0123456789"));
    for (const char16_t* text : {u"", u"12a", u" 1", u"-1"}) EXPECT_FALSE(IsAllDigits(text));
}

TEST(XTCPSocket, SendsTheRequestLineByLine) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XTCPSocket s;
    ASSERT_TRUE(Fetch(s, server, "/-/pattern10"));
    ASSERT_TRUE(Fetch(s, server, ""));  // an empty path asks for "/"
    ASSERT_TRUE(s.Connect("127.0.0.1", uint32_t(server.Port()), "", 25000));
    ASSERT_TRUE(s.SendRequest("/-/pattern1", nullptr, "HTTP/1.0"));
    ASSERT_TRUE(s.ReceiveResponse(2, 0));
    const std::string port = std::to_string(server.Port());
    const std::vector<std::string> expected = {
        "GET /-/pattern10 HTTP/1.1\r\nUser-Agent: Sonvaltrix\r\nHost: 127.0.0.1:" + port +
            "\r\nConnection: Close\r\n\r\n",
        "GET / HTTP/1.1\r\nUser-Agent: Sonvaltrix\r\nHost: 127.0.0.1:" + port + "\r\nConnection: Close\r\n\r\n",
        "GET /-/pattern1 HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
    };
    EXPECT_EQ(server.Requests(), expected);
    EXPECT_EQ(Received(s).substr(0, 15), "HTTP/1.1 200 OK");
}

TEST(XTCPSocket, LineBreaksFromAUrlStartNoHeaderLine) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XTCPSocket s;
    ASSERT_TRUE(Fetch(s, server, "/-/x\r\nX-Injected: 1\n"));
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string head = server.Requests()[0];
    EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /-/x%0D%0AX-Injected: 1%0A HTTP/1.1");
    EXPECT_EQ(head.find("\r\nX-Injected"), std::string::npos);

    // A host holding a line break is refused before it is looked up or sent.
    EXPECT_FALSE(s.Connect("127.0.0.1\r\nX-Injected: 1", uint32_t(server.Port()), "Sonvaltrix", 25000));
    EXPECT_FALSE(s.Connect("localhost\n", uint32_t(server.Port()), "Sonvaltrix", 25000));
    EXPECT_FALSE(s.IsConnected());
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(XTCPSocket, ResponseModesAfterCloseAndAfterSilence) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    const std::string hundred(100, 'h');
    for (uint32_t mode : {0u, 2u}) {
        XTCPSocket s;
        ASSERT_TRUE(Fetch(s, server, RawPath(hundred), mode)) << mode;
        EXPECT_EQ(Received(s), hundred);
        EXPECT_EQ(s.Response().Data()[100], 0) << "a NUL follows the bytes";
    }
    // The peer sends 100 bytes and falls silent for longer than the receive time-out.
    for (uint32_t mode : {0u, 2u}) {
        XTCPSocket s;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Fetch(s, server, RawPath(hundred, "raw,hold=3000"), mode, 0, 300), mode == 0) << mode;
        EXPECT_EQ(platform::WSAGetLastError(), int(platform::WSAETIMEDOUT));
        EXPECT_GE(MillisecondsSince(start), 300);
        EXPECT_LT(MillisecondsSince(start), 2500);
        if (mode == 0) {
            EXPECT_EQ(Received(s), hundred);
        }
    }
    // A peer that closes at once: a complete, empty response.
    XTCPSocket s;
    ASSERT_TRUE(Fetch(s, server, "/close/x", 2));
    EXPECT_EQ(s.Response().Length(), 0u);
}

TEST(XTCPSocket, ByteLimitOnAPeerThatKeepsSending) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XTCPSocket s;
    ASSERT_TRUE(Fetch(s, server, "/flood/x", 2, 16384));
    EXPECT_GE(s.Response().Length(), 16384u);
    EXPECT_LT(s.Response().Length(), 16384u + 1024u);
    // The next call on the same connection starts a new response.
    ASSERT_TRUE(s.ReceiveResponse(2, 3000));
    EXPECT_GE(s.Response().Length(), 3000u);
    EXPECT_LT(s.Response().Length(), 3000u + 1024u);
}

TEST(XTCPSocket, HeaderValuesComeFromTheHeadOnly) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    struct Case {
        const char* answer;
        const char* name;
        const char* value;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\ncontent-length: 42\r\n\r\n", "CONTENT-LENGTH:", " 42"},
        {"HTTP/1.1 206 Partial\r\nX-Content-Length: 7\r\nContent-Length: 42\r\n\r\n", "CONTENT-LENGTH:", " 7"},
        {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/?.? ", "200 OK"},
        {"HTTP/1.1 404 Not Found\r\n\r\n", "http/?.? ", "404 Not Found"},
        {"HTTP/1.1 200 OK\r\n\r\nContent-Type: text/plain\r\n", "CONTENT-TYPE:", ""},
        {"HTTP/1.1 200 OK\r\nAccept-Ranges:\r\n\r\n", "ACCEPT-RANGES:", ""},
        {"ICY 200 OK\r\nicy-name: no blank line", "ICY-NAME:", " no blank line"},
        {"ICY 200 OK\r\n", "ICY ", "200 OK"},
        {"HTTP/1.1 200 OK\r\nX-A: ab\rcd\r\n\r\n", "X-A:", " ab\rcd"},
        {"HTTP/1.1 200 OK\r\nX-A: 1", "X-A: 12", ""},  // the name runs past the data
        {"HTTP/1.1 200 OK\r\n\r\n", "", ""},
    };
    for (const Case& c : cases) {
        XTCPSocket s;
        ASSERT_TRUE(Fetch(s, server, RawPath(c.answer)));
        EXPECT_EQ(Narrow(s.GetHeaderValue(c.name)), c.value) << c.answer << " / " << c.name;
    }
    XTCPSocket s;
    EXPECT_EQ(Narrow(s.GetHeaderValue("HTTP/?.? ")), "") << "nothing received yet";
    ASSERT_TRUE(Fetch(s, server, RawPath("HTTP/1.1 200 OK\r\nContent-Type:  audio/mpeg  \r\n\r\n")));
    XString type;
    EXPECT_EQ(Narrow(GetHttpContentType(s, type)), "audio/mpeg");
    EXPECT_EQ(Narrow(type), "audio/mpeg");
}

TEST(XTCPSocket, ConnectFailuresAndHostForms) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XTCPSocket s;
    const std::string closed = "127.0.0.1:" + std::to_string(server.ClosedPort());
    EXPECT_FALSE(s.Connect("127.0.0.1", uint32_t(server.ClosedPort()), "Sonvaltrix", 25000));
    EXPECT_EQ(platform::WSAGetLastError(), int(platform::WSAECONNREFUSED));
    EXPECT_EQ(Narrow(s.FailureText()), "The connection to " + closed + " was refused.");
    EXPECT_FALSE(s.Connect("300.0.0.1", uint32_t(server.Port()), "Sonvaltrix", 25000)) << "four groups, no address";
    EXPECT_EQ(Narrow(s.FailureText()), "The host name '300.0.0.1' could not be resolved.");
    EXPECT_FALSE(s.IsConnected());
    EXPECT_FALSE(s.ReceiveResponse(0, 0));
    EXPECT_FALSE(s.SendData(reinterpret_cast<const uint8_t*>("x"), 1));
    // A name through the resolver, and 127.1 (a short form of 127.0.0.1) through a reverse look-up.
    for (const char* host : {"localhost", "127.1"}) {
        ASSERT_TRUE(s.Connect(host, uint32_t(server.Port()), "Sonvaltrix", 25000)) << host;
        ASSERT_TRUE(s.SendRequest("/-/pattern5", nullptr, "HTTP/1.1"));
        ASSERT_TRUE(s.ReceiveResponse(0, 0));
        EXPECT_EQ(Received(s).substr(Received(s).size() - 5), ServerPattern(5)) << host;
    }
    EXPECT_NE(server.Requests().back().find("Host: 127.1:"), std::string::npos);
}

TEST(XTCPSocket, ConnectGivesUpWithinTheReceiveTime) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XTCPSocket s;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.Connect("127.0.0.1", uint32_t(server.FullPort()), "Sonvaltrix", 300)) << "the listen queue is full";
    EXPECT_GE(MillisecondsSince(start), 300);
    EXPECT_LT(MillisecondsSince(start), 2500);
    EXPECT_EQ(s.FailureCode(), int(platform::WSAETIMEDOUT));
    EXPECT_EQ(Narrow(s.FailureText()),
              "The connection to 127.0.0.1:" + std::to_string(server.FullPort()) + " was not answered within 0.3 s.");
    // A deadline set before the connect bounds it too.
    s.SetDeadline(200);
    EXPECT_FALSE(s.Connect("127.0.0.1", uint32_t(server.FullPort()), "Sonvaltrix", 25000));
    EXPECT_LT(MillisecondsSince(start), 5000);
}

TEST(XTCPSocket, HeadModeEndsAtTheBlankLineAndADeadlineBoundsATrickle) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XTCPSocket s;
    ASSERT_TRUE(Fetch(s, server, "/-/pattern100000", kResponseHead, 16384));
    EXPECT_NE(HttpHeadLength(s.Response().Data(), s.Response().Length()), 0u);
    EXPECT_LT(s.Response().Length(), 16384u) << "no wait for body bytes";
    // One byte every 50 ms keeps the line from falling silent; only the deadline ends the wait.
    ASSERT_TRUE(s.Connect("127.0.0.1", uint32_t(server.Port()), "Sonvaltrix", 25000));
    ASSERT_TRUE(s.SendRequest("/drip=50/pattern100", nullptr, "HTTP/1.1"));
    const auto start = std::chrono::steady_clock::now();
    s.SetDeadline(600);
    EXPECT_FALSE(s.ReceiveResponse(kResponseHead, 16384));
    s.ClearDeadline();
    EXPECT_GE(MillisecondsSince(start), 600);
    EXPECT_LT(MillisecondsSince(start), 3000);
    EXPECT_EQ(s.FailureCode(), int(platform::WSAETIMEDOUT));
    EXPECT_GT(s.Response().Length(), 0u);
    EXPECT_EQ(HttpHeadLength(s.Response().Data(), s.Response().Length()), 0u);
}

TEST(XTCPSocket, SendGivesUpWithoutProgress) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    XTCPSocket s;
    EXPECT_TRUE(s.Send(nullptr, 0)) << "nothing to send needs no connection";
    ASSERT_TRUE(s.Connect("127.0.0.1", uint32_t(server.DeafPort()), "Sonvaltrix", 25000));
    s.SetSendIdleTimeout(300);
    const std::vector<uint8_t> bytes(64 << 20, 'x');  // far more than the socket buffers hold
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(s.SendData(bytes.data(), uint32_t(bytes.size())));
    EXPECT_EQ(Narrow(s.FailureText()),
              "The request to 127.0.0.1:" + std::to_string(server.DeafPort()) + " made no progress for 0.3 s.");
    EXPECT_GE(MillisecondsSince(start), 300);
    EXPECT_LT(MillisecondsSince(start), 8000);
}

}  // namespace
