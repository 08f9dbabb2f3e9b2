// XNetFile's http:// side: an HTTP/1.1 GET from a byte offset, the accepted heads and where
// their bodies start and end, body bytes through a leftover buffer, at most one resume per read,
// and the total length kept across reconnects.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/net/http.h"
#include "common/net/xnetfile.h"

namespace {

constexpr uint32_t kLaterReceiveTimeoutMs = 5000;
constexpr uint32_t kHeadBytes = 16384;
constexpr uint32_t kLargestReceive = 131072;
// The bytes a stream must bring within Open's bound (5 kbit/s over 25 s): fewer cannot be decoded.
constexpr int64_t kLeastBytesAtOpen = 16384;
XString Trimmed(XString text) {
    text.TrimLeft();
    text.TrimRight();
    return text;
}

bool IsAcceptedStatus(int64_t status) { return status == 200 || status == 203 || status == 206; }
constexpr int64_t kRangeNotSatisfiable = 416;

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

// Resumes in a row that may bring nothing before the stream counts as broken.
constexpr int32_t kMaxFruitlessResumes = 3;
// A live stream may be resumed this many times, and once more for each megabyte it has sent: a
// station that drops now and then goes on for hours, one that breaks every few seconds does not.
constexpr int32_t kLiveResumesGranted = 16;
constexpr int64_t kLiveBytesPerResume = 1 << 20;

// Digits from position i (1-based) on: their value, and i moved past them; false without one.
bool ReadDigits(const XString& text, int32_t& i, int64_t& value) {
    const int32_t from = i;
    value = 0;
    for (; i <= text.Length() && text.GetAt(i) >= u'0' && text.GetAt(i) <= u'9'; ++i) {
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (text.GetAt(i) - u'0');
    }
    return i > from;
}

// "bytes FIRST-LAST/TOTAL" or "bytes FIRST-LAST/*": FIRST, when LAST is not below it.
bool ParseContentRangeStart(const XString& header, int64_t& first) {
    const XString value = Trimmed(header);
    if (value.Left(6).ToLower() != u"bytes ") return false;
    int32_t i = 7;
    while (value.GetAt(i) == u' ') ++i;
    int64_t last = 0, total = 0;
    if (!ReadDigits(value, i, first) || value.GetAt(i++) != u'-' || !ReadDigits(value, i, last) || last < first ||
        value.GetAt(i++) != u'/')
        return false;
    if (value.GetAt(i) == u'*') return i == value.Length();
    return ReadDigits(value, i, total) && i > value.Length();
}

// The transfer codings end with chunked (after gzip, say, which the server should not apply).
bool IsChunked(const XString& header) {
    const XString value = Trimmed(header).ToLower();
    return value.Length() >= 7 && value.MidToEnd(value.Length() - 6) == u"chunked";
}

// The status of an HTTP or ICY status line; 0 without one.
int64_t StatusOf(const XTCPSocket& socket) {
    const int64_t status = socket.GetHeaderValue("HTTP/?.? ").ToInt64();
    return status != 0 ? status : socket.GetHeaderValue("ICY ").ToInt64();
}

XString RangeRequestText(int64_t start) {
    XString text = u"The server answered a request for the bytes from ";
    text += XString::FromInt64(start);
    return text;
}

}  // namespace

bool XNetFile::ConnectAt(int64_t start) {
    // Whether the server serves ranges is known from its answers, not from a connection that failed.
    const bool couldSeek = seekable;
    Close();
    seekable = couldSeek;
    // The offset holds even when the request fails, so that a later resume asks for it again.
    position = start;
    ended = false;
    failure = u"";
    requestFailure = u"";
    if (!isHttp) return false;
    // Nothing lies at or past the end: no request, the stream is at its end.
    if (contentLength > 0 && start >= contentLength) return true;
    XString host, path;
    uint32_t port = 0;
    if (!ParseHttpUrl(url.Data(), host, port, path, failure)) return false;
    if (!socket.Connect(host.ToAnsi(), port, userAgent.ToAnsi(), timeoutMs)) {
        requestFailure = socket.FailureText();
        return false;
    }
    const bool rangeAsked = start != 0 && contentLength > 0;
    XString extra = u"Connection: Close";
    if (rangeAsked) {
        extra += u"\r\nRange: bytes=";
        extra += XString::FromInt64(start);
        extra += u"-";
        // The total length itself: a last position at or past the end stands for the end.
        extra += XString::FromInt64(contentLength);
    }
    if (!socket.SendRequest(EncodeHttpPath(path).ToAnsi(), extra.ToAnsi(), "HTTP/1.1")) {
        requestFailure = socket.FailureText();
        return false;
    }
    if (ReceiveHead() && AcceptHead(start, rangeAsked)) return true;
    // The rest of a refused answer (an error page) must never reach a reader as stream bytes.
    socket.Close();
    leftover.Free();
    position = start;
    return false;
}

bool XNetFile::ReceiveHead() {
    // The head as a whole within the first-receive bound, however slowly it trickles in. Open's
    // bound goes on over the first read; a resume within that read stays inside it.
    if (!openBound || !socket.HasDeadline()) socket.SetDeadline(timeoutMs);
    const bool received = socket.ReceiveResponse(kResponseHead, kHeadBytes);
    if (!openBound) socket.ClearDeadline();
    const XByteBuffer& bytes = socket.Response();
    if (received && HttpHeadLength(bytes.Data(), bytes.Length()) != 0) return true;
    const bool timedOut = !received && uint32_t(socket.FailureCode()) == platform::WSAETIMEDOUT;
    XString& text = requestFailure;
    text = socket.PeerName();
    if (timedOut) {
        text += bytes.Length() == 0 ? u" gave no answer within " : u" gave no complete answer head within ";
        text += SecondsText(timeoutMs);
        text += u".";
    } else if (bytes.Length() == 0) {
        text += u" closed the connection without an answer.";
    } else if (bytes.Length() >= kHeadBytes) {
        text += u" answered with a head longer than ";
        text += XString::FromInt64(kHeadBytes);
        text += u" bytes.";
    } else {
        text += u" answered with a malformed head: the connection ended before its blank line.";
    }
    return false;
}

bool XNetFile::AcceptStatus(int64_t status) {
    if (IsAcceptedStatus(status)) return true;
    if (status == 0) {
        requestFailure = u"The server's answer has no HTTP or ICY status line: its head is malformed.";
        return false;
    }
    requestFailure = u"The server answered with HTTP status ";
    requestFailure += XString::FromInt64(status);
    if (status >= 300 && status < 400) {
        requestFailure += u", a redirect";
        const XString location = Trimmed(socket.GetHeaderValue("\r\nLOCATION:"));
        if (!location.IsEmpty()) {
            requestFailure += u" to '";
            requestFailure += location;
            requestFailure += u"'";
        }
        requestFailure += u", which is not followed";
    }
    requestFailure += u".";
    return false;
}

bool XNetFile::AcceptHead(int64_t start, bool rangeAsked) {
    const int64_t status = StatusOf(socket);
    // An ICY status line, not an HTTP one: a live station.
    const bool icyStatus = socket.GetHeaderValue("HTTP/?.? ").ToInt64() == 0;
    if (status == kRangeNotSatisfiable && rangeAsked) {
        failure = RangeRequestText(start);
        failure += u" with 416 (Range Not Satisfiable): the resource is shorter than its length said.";
    }
    if (!AcceptStatus(status)) return false;
    XByteBuffer& received = socket.Response();
    // Two lengths leave the body's end unknown: the head is malformed (identical repeats agree).
    const XString otherLength = FindDifferingHttpHeaderValue(received.Data(), received.Length(), "\r\nCONTENT-LENGTH:");
    if (!otherLength.IsEmpty()) {
        requestFailure = u"The server's answer has two different Content-Length values, '";
        requestFailure += Trimmed(socket.GetHeaderValue("\r\nCONTENT-LENGTH:"));
        requestFailure += u"' and '";
        requestFailure += otherLength;
        requestFailure += u"': its head is malformed.";
        return false;
    }
    const uint64_t head = HttpHeadLength(received.Data(), received.Length());
    int64_t bodyStart = start;
    if (rangeAsked ? !RangeAnswerStart(status, start, bodyStart) : !WholeAnswerStart(status)) return false;
    uint64_t metaint = 0;
    if (!ReadMetadataInterval(metaint)) return false;
    icy.Start(metaint);
    live = live || icyStatus || !socket.GetHeaderValue("\r\nICY-").IsEmpty();
    chunked.Start(IsChunked(socket.GetHeaderValue("TRANSFER-ENCODING:")));
    // A chunked body has no length of its own, and with metadata between the audio a length
    // counts bytes that no range can line up with.
    if (contentLength == 0 && metaint == 0 && !chunked.Active())
        contentLength = ParseContentLength(socket.GetHeaderValue("CONTENT-LENGTH:"));
    if (contentLength > 0) NoteRangeSupport(status, rangeAsked);
    contentType = Trimmed(socket.GetHeaderValue("CONTENT-TYPE:"));
    const uint64_t body = TakeBodyBytes(received.Data() + head, received.Length() - head);
    position = bodyStart + int64_t(body);
    KeepLeftover(received.Data() + head, body);
    return bodyStart == start || SkipTo(start);
}

// Only an answer that shows what the server does with ranges changes seekable: a 206 for the byte
// asked proves them (nginx sends no Accept-Ranges with it), "Accept-Ranges: none" or the whole
// body in answer to a range refuses them, and a plain answer without the header says nothing new.
void XNetFile::NoteRangeSupport(int64_t status, bool rangeAsked) {
    const XString ranges = Trimmed(socket.GetHeaderValue("ACCEPT-RANGES:"));
    if (rangeAsked && status == 206)
        seekable = true;
    else if (!ranges.IsEmpty())
        seekable = !IsRangeUnitNone(ranges);
    else if (rangeAsked)
        seekable = false;
}

bool XNetFile::RangeAnswerStart(int64_t status, int64_t start, int64_t& bodyStart) {
    // A server that ignores the range answers with the whole resource from its first byte.
    if (status != 206) {
        bodyStart = 0;
        return true;
    }
    if (!ParseContentRangeStart(socket.GetHeaderValue("CONTENT-RANGE:"), bodyStart)) {
        failure = RangeRequestText(start);
        failure += u" without a valid Content-Range.";
        return false;
    }
    // Bytes before the offset can be skipped; a gap after it cannot be filled.
    if (bodyStart > start) {
        failure = RangeRequestText(start);
        failure += u" with the bytes from ";
        failure += XString::FromInt64(bodyStart);
        failure += u".";
        return false;
    }
    return true;
}

bool XNetFile::WholeAnswerStart(int64_t status) {
    // A 206 to a request without a range must still hold the resource from its first byte, and
    // only its Content-Range can show that: one without it is malformed, whatever it holds.
    const XString range = socket.GetHeaderValue("CONTENT-RANGE:");
    int64_t first = 0;
    if (status != 206 || (ParseContentRangeStart(range, first) && first == 0)) return true;
    failure = u"The server answered a request for the whole resource with ";
    if (ParseContentRangeStart(range, first)) {
        failure += u"the bytes from ";
        failure += XString::FromInt64(first);
        failure += u".";
    } else {
        failure += u"a 206 answer without a valid Content-Range.";
    }
    return false;
}

bool XNetFile::ReadMetadataInterval(uint64_t& interval) {
    const XString text = Trimmed(socket.GetHeaderValue("ICY-METAINT:"));
    interval = 0;
    if (text.IsEmpty()) return true;
    int32_t i = 1;
    int64_t value = 0;
    if (ReadDigits(text, i, value) && i > text.Length() && value > 0) {
        interval = uint64_t(value);
        return true;
    }
    // Without the interval the metadata blocks cannot be told from the audio.
    failure = u"The server's icy-metaint value '";
    failure += text;
    failure += u"' is not a positive number, so its metadata cannot be told from the audio.";
    return false;
}

bool XNetFile::SkipTo(int64_t start) {
    // The head came on this connection: what follows are later receives.
    socket.SetReceiveTimeout(kLaterReceiveTimeoutMs);
    while (position < start) {
        leftover.Free();
        const auto want = uint32_t(std::min<int64_t>(start - position, kLargestReceive));
        if (!socket.ReceiveResponse(kResponseKeepPartial, want) || socket.Response().Length() == 0) {
            NoteBrokenBody();
            position = start;
            return false;
        }
        uint8_t* bytes = socket.Response().Data();
        const uint64_t got = TakeBodyBytes(bytes, socket.Response().Length());
        position += int64_t(got);
        KeepLeftover(bytes, got);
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

uint64_t XNetFile::TakeBodyBytes(uint8_t* bytes, uint64_t count) {
    count = icy.Strip(bytes, chunked.Strip(bytes, count));
    if (chunked.Complete()) ended = true;
    if (chunked.Malformed()) failure = u"The server's chunked body is malformed.";
    if (ended || chunked.Malformed()) socket.Close();
    return count;
}

bool XNetFile::MayResume() {
    // A reason given where the stream broke stays.
    if (!failure.IsEmpty()) return false;
    if (fruitlessResumes >= kMaxFruitlessResumes) {
        failure = u"The stream broke again after resumes that brought no data.";
        if (!requestFailure.IsEmpty()) {
            failure += u" ";
            failure += requestFailure;
        }
        return false;
    }
    if (contentLength > 0) return position < contentLength;
    // Without a length a new request starts from the first byte again: only while none came, or
    // for a live station, which goes on with what it sends now and never replays.
    if (live && liveResumes >= kLiveResumesGranted + position / kLiveBytesPerResume) {
        failure = u"The live stream broke ";
        failure += XString::FromInt64(liveResumes + 1);
        failure += u" times in ";
        failure += XString::FromInt64(position);
        failure += u" bytes, more often than the ";
        failure += XString::FromInt64(kLiveResumesGranted);
        failure += u" resumes and one more per megabyte allow; it is not resumed again.";
        return false;
    }
    if (position == 0 || live) return true;
    failure = u"The connection of a stream without a length broke; it cannot be resumed without repeating audio.";
    return false;
}

uint32_t XNetFile::ReadStream(uint8_t* buffer, uint32_t length) {
    const uint32_t n = ReadBody(buffer, length);
    // Open's bound covers its first read only; later reads wait per progress.
    if (openBound) socket.ClearDeadline();
    openBound = false;
    return n;
}

bool XNetFile::OpenBoundMet() const {
    return openBound && socket.PastDeadline() && position >= kLeastBytesAtOpen;
}

void XNetFile::NoteBrokenBody() {
    // Only a live connection's failed receive short of the end says something new.
    if (!socket.IsConnected() || !failure.IsEmpty() || (contentLength > 0 && position >= contentLength)) return;
    const int code = socket.FailureCode();
    // Past Open's bound with too little come the stream is too slow to decode: it ends for good.
    const bool tooSlow = openBound && socket.PastDeadline();
    XString& text = tooSlow ? failure : requestFailure;
    text = socket.PeerName();
    if (tooSlow) {
        if (position == 0) {
            text += u" sent no body bytes within ";
        } else {
            text += u" sent only ";
            text += XString::FromInt64(position);
            text += u" bytes of the stream within ";
        }
        text += SecondsText(timeoutMs);
        text += u".";
        socket.Close();
    } else if (uint32_t(code) == platform::WSAETIMEDOUT) {
        text += u" fell silent for ";
        text += SecondsText(socket.ReceiveTimeout());
        text += u" after the byte ";
        text += XString::FromInt64(position);
        text += u".";
    } else if (socket.PeerClosed()) {
        text += u" closed the connection after the byte ";
        text += XString::FromInt64(position);
        text += u", before the body's end.";
    } else {
        text = u"The connection to ";
        text += socket.PeerName();
        text += u" broke after the byte ";
        text += XString::FromInt64(position);
        text += u" (Winsock error ";
        text += XString::FromInt64(code);
        text += u").";
    }
}

uint32_t XNetFile::ReadBody(uint8_t* buffer, uint32_t length) {
    bool resumed = false;
    for (;;) {
        uint32_t total = TakeLeftover(buffer, length);
        while (total < length && !ended) {
            // Open's bound ends the wait, not the stream, once enough came: a short read.
            if (total != 0 && OpenBoundMet()) return total;
            const uint32_t want = length < kHeadBytes ? kHeadBytes : std::min(length, kLargestReceive);
            if (!socket.ReceiveResponse(kResponseKeepPartial, want) || socket.Response().Length() == 0) {
                if (total != 0 && OpenBoundMet()) return total;
                // A body without a length ends where the server closes the connection in order.
                // (A chunked body ends with its last chunk: a close before it broke the body.)
                if (socket.PeerClosed() && contentLength <= 0 && !chunked.Active()) {
                    ended = true;
                    socket.Close();
                }
                NoteBrokenBody();
                break;
            }
            uint8_t* bytes = socket.Response().Data();
            const uint64_t received = TakeBodyBytes(bytes, socket.Response().Length());
            position += int64_t(received);
            socket.SetReceiveTimeout(kLaterReceiveTimeoutMs);
            if (received) fruitlessResumes = 0;
            const auto taken = uint32_t(std::min<uint64_t>(received, length - total));
            std::memcpy(buffer + total, bytes, taken);
            total += taken;
            if (received > taken) KeepLeftover(bytes + taken, received - taken);
        }
        // One reconnect per read; none once the stream has arrived whole.
        if (total == length || ended || resumed || !MayResume()) return total;
        resumed = true;
        ++fruitlessResumes;
        if (live) ++liveResumes;
        if (!ConnectAt(position)) return total;
        // Bytes from the offset asked: the resume made progress.
        if (leftover.Length() != 0) fruitlessResumes = 0;
        if (total != 0) return total;
    }
}

// Look-aheads of at most this many bytes are served from one range of this size around them, so
// that the probes of a stream's end (trailing tags, the encoder mark, a cut last frame) share one
// request.
constexpr uint64_t kLookAheadBlock = 16384;

ReadResult XNetFile::ReadRange(int64_t offset, uint8_t* buffer, uint64_t n, uint64_t* got) {
    *got = 0;
    if (!seekable || contentLength <= 0 || offset < 0 || lookAheadsStopped) return ReadResult::kFailed;
    // No request asks for a byte past the end: those bytes are a short read.
    const uint64_t want = offset < contentLength ? std::min<uint64_t>(n, uint64_t(contentLength - offset)) : 0;
    if (want == 0) return n == 0 ? ReadResult::kRead : ReadResult::kShort;
    const bool held = lookAheadStart >= 0 && offset >= lookAheadStart &&
                      uint64_t(offset - lookAheadStart) + want <= lookAhead.Length();
    if (!held && want <= kLookAheadBlock) {
        // The block starts at the offset, or as far before it as it must to end at the end.
        const int64_t start = std::max<int64_t>(0, std::min<int64_t>(offset, contentLength - int64_t(kLookAheadBlock)));
        const uint64_t length = std::min<uint64_t>(kLookAheadBlock, uint64_t(contentLength - start));
        lookAheadStart = -1;
        if (!lookAhead.Resize(length, false, false, 0) || !FetchRange(start, lookAhead.Data(), length))
            return ReadResult::kFailed;
        lookAhead.SetLength(length);
        lookAheadStart = start;
    } else if (!held) {
        if (!FetchRange(offset, buffer, want)) return ReadResult::kFailed;
        *got = want;
        return want == n ? ReadResult::kRead : ReadResult::kShort;
    }
    std::memcpy(buffer, lookAhead.Data() + (offset - lookAheadStart), want);
    *got = want;
    return want == n ? ReadResult::kRead : ReadResult::kShort;
}

// A range by a connection of its own, so the stream's connection and position stay as they are.
// Only a 206 with the bytes asked is taken: a whole body would have to be read up to them.
bool XNetFile::FetchRange(int64_t offset, uint8_t* buffer, uint64_t want) {
    // The whole request, its body too, within the first-receive bound: a server too slow for one
    // look-ahead is asked for no more.
    XTCPSocket probe;
    probe.SetDeadline(timeoutMs);
    const bool fetched = FetchRangeOn(probe, offset, buffer, want);
    if (!fetched && probe.PastDeadline()) lookAheadsStopped = true;
    return fetched;
}

bool XNetFile::FetchRangeOn(XTCPSocket& probe, int64_t offset, uint8_t* buffer, uint64_t want) {
    XString host, path, problem, extra = u"Connection: Close\r\nRange: bytes=";
    uint32_t port = 0;
    if (!ParseHttpUrl(url.Data(), host, port, path, problem)) return false;
    extra += XString::FromInt64(offset);
    extra += u"-";
    extra += XString::FromInt64(offset + int64_t(want) - 1);
    int64_t first = -1;
    if (!probe.Connect(host.ToAnsi(), port, userAgent.ToAnsi(), timeoutMs) ||
        !probe.SendRequest(EncodeHttpPath(path).ToAnsi(), extra.ToAnsi(), "HTTP/1.1") ||
        !probe.ReceiveResponse(kResponseHead, kHeadBytes))
        return false;
    if (StatusOf(probe) != 206 ||
        !ParseContentRangeStart(probe.GetHeaderValue("CONTENT-RANGE:"), first) || first != offset ||
        IsChunked(probe.GetHeaderValue("TRANSFER-ENCODING:")))
        return false;
    const XByteBuffer& received = probe.Response();
    uint64_t at = HttpHeadLength(received.Data(), received.Length());
    if (at == 0) return false;
    for (uint64_t done = 0;;) {
        const uint64_t take = std::min<uint64_t>(received.Length() - at, want - done);
        if (take) std::memcpy(buffer + done, received.Data() + at, take);
        done += take;
        at = 0;
        if (done == want) return true;
        probe.SetReceiveTimeout(kLaterReceiveTimeoutMs);
        const auto piece = uint32_t(std::min<uint64_t>(want - done, kLargestReceive));
        if (!probe.ReceiveResponse(kResponseKeepPartial, piece) || probe.Response().Length() == 0) return false;
    }
}
