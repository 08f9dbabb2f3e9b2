// HTTP helpers: URL splitting, the content type of a response, the dotted-address pieces.
#include "common/net/http.h"

#include "common/net/xtcpsocket.h"

namespace {

constexpr uint32_t kDefaultHttpPort = 80;

// 1-based position of the first "//", 0 when there is none.
int32_t FindDoubleSlash(const XString& text) {
    for (int32_t i = 1; i < text.Length(); ++i)
        if (text.GetAt(i) == u'/' && text.GetAt(i + 1) == u'/') return i;
    return 0;
}

}  // namespace

void ParseHttpUrl(const char16_t* url, XString& host, uint32_t& port, XString& path) {
    const XString whole(url ? url : u"");
    const int32_t slashes = FindDoubleSlash(whole);
    host = slashes ? whole.MidToEnd(slashes + 2) : whole;
    path = u"";
    if (const int32_t slash = host.Find(u'/', 1)) {
        path = host.MidToEnd(slash);
        host = host.Left(slash - 1);
    }
    port = kDefaultHttpPort;
    if (const int32_t colon = host.Find(u':', 1)) {
        port = uint32_t(host.MidToEnd(colon + 1).ToInt64());
        if (port == 0) port = kDefaultHttpPort;
        host = host.Left(colon - 1);
    }
}

XString GetHttpContentType(const XTCPSocket& socket, XString& result) {
    result = socket.GetHeaderValue("Content-Type:");
    result.TrimLeft();
    result.TrimRight();
    return result;
}

void SplitFirstToken(XString& first, XString& rest) {
    const int32_t dot = rest.Find(u'.', 1);
    if (dot == 0) {
        first = rest;
        rest = u"";
        return;
    }
    first = rest.Left(dot - 1);
    rest = rest.MidToEnd(dot + 1);
}

bool IsAllDigits(const char16_t* text) {
    if (!text || !*text) return false;
    for (; *text; ++text)
        if (*text < u'0' || *text > u'9') return false;
    return true;
}
