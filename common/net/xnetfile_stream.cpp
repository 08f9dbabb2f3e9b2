// XNetFile's http:// side: an HTTP/1.1 GET from a byte offset, the accepted heads, body bytes
// through a leftover buffer, one resume per read, and the total length kept across reconnects.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/net/http.h"
#include "common/net/xnetfile.h"

namespace {

constexpr uint32_t kLaterReceiveTimeoutMs = 5000;
constexpr uint32_t kHeadBytes = 16384;
constexpr uint32_t kLargestReceive = 131072;
XString Trimmed(XString text) {
    text.TrimLeft();
    text.TrimRight();
    return text;
}

bool IsAcceptedStatus(int64_t status) { return status == 200 || status == 203 || status == 206; }

// The decimal value as XString::ToInt64 reads it, except that a value too large for 64 bits
// counts as no length rather than as whatever it wraps to.
int64_t ParseContentLength(const XString& text) {
    const XString value = Trimmed(text);
    const int32_t first = (value.GetAt(1) == u'-' || value.GetAt(1) == u'+') ? 2 : 1;
    uint64_t magnitude = 0;
    for (int32_t i = first; i <= value.Length(); ++i) {
        const char16_t c = value.GetAt(i);
        if (c < u'0' || c > u'9') break;
        // Checked before the product, which could wrap back below the limit.
        if (magnitude > (uint64_t(INT64_MAX) - uint64_t(c - u'0')) / 10) return 0;
        magnitude = magnitude * 10 + uint64_t(c - u'0');
    }
    return value.ToInt64();
}

bool IsRangeUnitNone(const XString& value) { return value.ToLower() == u"none"; }

}  // namespace

bool XNetFile::ConnectAt(int64_t start) {
    Close();
    // The offset holds even when the request fails, so that a later resume asks for it again.
    position = start;
    if (!isHttp) return false;
    XString host, path;
    uint32_t port = 0;
    ParseHttpUrl(url.Data(), host, port, path);
    if (!socket.Connect(host.ToAnsi(), port, userAgent.ToAnsi(), timeoutMs)) return false;
    const bool rangeAsked = start != 0 && contentLength > 0;
    XString extra = u"Connection: Close";
    if (rangeAsked) {
        extra += u"\r\nRange: bytes=";
        extra += XString::FromInt64(start);
        extra += u"-";
        // The total length itself: a last position at or past the end stands for the end.
        extra += XString::FromInt64(contentLength);
    }
    if (!socket.SendRequest(path.ToUtf8(), extra.ToAnsi(), "HTTP/1.1")) return false;
    if (!socket.ReceiveResponse(kResponseKeepPartial, kHeadBytes) || socket.Response().Length() == 0) return false;
    if (AcceptHead(start, rangeAsked)) return true;
    // The rest of a refused answer (an error page) must never reach a reader as stream bytes.
    socket.Close();
    leftover.Free();
    position = start;
    return false;
}

bool XNetFile::AcceptHead(int64_t start, bool rangeAsked) {
    int64_t status = socket.GetHeaderValue("HTTP/?.? ").ToInt64();
    if (status == 0) status = socket.GetHeaderValue("ICY ").ToInt64();
    if (!IsAcceptedStatus(status)) return false;
    const XByteBuffer& received = socket.Response();
    const uint64_t head = HttpHeadLength(received.Data(), received.Length());
    if (head == 0) return false;
    if (contentLength == 0) contentLength = ParseContentLength(socket.GetHeaderValue("CONTENT-LENGTH:"));
    if (contentLength > 0) {
        const XString ranges = Trimmed(socket.GetHeaderValue("ACCEPT-RANGES:"));
        seekable = !ranges.IsEmpty() && !IsRangeUnitNone(ranges);
    }
    contentType = Trimmed(socket.GetHeaderValue("CONTENT-TYPE:"));
    const uint64_t body = received.Length() - head;
    position += int64_t(body);
    KeepLeftover(received.Data() + head, body);
    // A server that ignores the range answers with the whole resource from its first byte.
    if (rangeAsked && status != 206) return SkipTo(start);
    return true;
}

bool XNetFile::SkipTo(int64_t start) {
    position -= start;  // the body so far, counted from byte 0
    while (position < start) {
        leftover.Free();
        const auto want = uint32_t(std::min<int64_t>(start - position, kLargestReceive));
        if (!socket.ReceiveResponse(kResponseKeepPartial, want) || socket.Response().Length() == 0) {
            position = start;
            return false;
        }
        position += int64_t(socket.Response().Length());
        KeepLeftover(socket.Response().Data(), socket.Response().Length());
    }
    // Only the bytes from start on stay.
    const uint64_t before = leftover.Length() - uint64_t(position - start);
    std::memmove(leftover.Data(), leftover.Data() + before, leftover.Length() - before);
    leftover.SetLength(leftover.Length() - before);
    return true;
}

void XNetFile::KeepLeftover(const uint8_t* bytes, uint64_t count) {
    if (leftover.Resize(count, false, false, 0)) {
        if (count) std::memcpy(leftover.Data(), bytes, count);
        leftover.SetLength(count);
        return;
    }
    // Bytes that cannot be kept count as never received: the next read resumes before them.
    position -= int64_t(count);
    socket.Close();
}

uint32_t XNetFile::TakeLeftover(uint8_t* buffer, uint32_t length) {
    const uint64_t held = leftover.Length();
    const auto n = uint32_t(std::min<uint64_t>(held, length));
    if (n == 0) return 0;
    std::memcpy(buffer, leftover.Data(), n);
    std::memmove(leftover.Data(), leftover.Data() + n, held - n);
    leftover.SetLength(held - n);
    return n;
}

uint32_t XNetFile::ReadStream(uint8_t* buffer, uint32_t length) {
    bool resumed = false;
    for (;;) {
        uint32_t total = TakeLeftover(buffer, length);
        while (total < length) {
            const uint32_t want = length < kHeadBytes ? kHeadBytes : std::min(length, kLargestReceive);
            if (!socket.ReceiveResponse(kResponseKeepPartial, want) || socket.Response().Length() == 0) break;
            const uint8_t* bytes = socket.Response().Data();
            const uint64_t received = socket.Response().Length();
            position += int64_t(received);
            socket.SetReceiveTimeout(kLaterReceiveTimeoutMs);
            const auto taken = uint32_t(std::min<uint64_t>(received, length - total));
            std::memcpy(buffer + total, bytes, taken);
            total += taken;
            if (received > taken) KeepLeftover(bytes + taken, received - taken);
        }
        if (total == length) return total;
        // One reconnect per read; none once a stream of known length has arrived whole.
        if (resumed || (contentLength != 0 && position >= contentLength)) return total;
        resumed = true;
        if (!ConnectAt(position) || total != 0) return total;
    }
}
