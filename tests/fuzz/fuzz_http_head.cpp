// libFuzzer target: any bytes as an HTTP or ICY response: the end of its head and the values the
// input stream reads from it; and any text as a URL to split. A value never holds a line end.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/net/http.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;

namespace {

constexpr const char* kNames[] = {"HTTP/?.? ", "ICY ", "CONTENT-LENGTH:", "ACCEPT-RANGES:", "CONTENT-TYPE:"};

void CheckHead(const uint8_t* data, size_t size) {
    const uint64_t head = HttpHeadLength(data, size);
    if (head > size || (head != 0 && (head < 4 || std::memcmp(data + head - 4, "\r\n\r\n", 4) != 0)))
        Fail("the head does not end at a blank line");
    for (uint64_t i = 0; head != 0 && i + 4 < head; ++i)
        if (std::memcmp(data + i, "\r\n\r\n", 4) == 0) Fail("the head ends after its first blank line");
    for (const char* name : kNames) {
        const XString value = FindHttpHeaderValue(data, size, name);
        if (uint64_t(value.Length()) > size) Fail("a value longer than the response");
        for (int32_t i = 1; i < value.Length(); ++i)
            if (value.GetAt(i) == u'\r' && value.GetAt(i + 1) == u'\n') Fail("a value holds a line end");
        value.ToInt64();
    }
}

void CheckUrl(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i < size; ++i) text += char16_t(data[i] ? data[i] : ' ');
    XString host, path, problem;
    uint32_t port = 0;
    const bool accepted = ParseHttpUrl(text.c_str(), host, port, path, problem);
    if (accepted != problem.IsEmpty()) Fail("a refusal without its reason, or a reason without a refusal");
    if (accepted && (port == 0 || port > 65535)) Fail("a port outside 1-65535");
    if (uint64_t(host.Length()) + uint64_t(path.Length()) > size) Fail("URL pieces longer than the URL");
    XString first, rest(host);
    SplitFirstToken(first, rest);
    IsAllDigits(first.Data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckHead(data, size);
    CheckUrl(data, size);
    return 0;
}
