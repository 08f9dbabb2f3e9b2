// HTTP text helpers: URL splitting, the response head and its values, the dotted-address pieces.
#include "common/net/http.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "common/byte_reader.h"
#include "platform/codepage.h"

namespace {

// ASCII letters folded on both sides; "?" in the name matches any byte.
bool NameMatchesAt(const uint8_t* bytes, const char* name, size_t length) {
    auto fold = [](uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; };
    for (size_t i = 0; i < length; ++i) {
        const auto n = uint8_t(name[i]);
        if (n != '?' && fold(n) != fold(bytes[i])) return false;
    }
    return true;
}

// The bytes up to the next CR LF, NUL or the end of the data.
uint64_t ValueEnd(const uint8_t* bytes, uint64_t from, uint64_t length) {
    uint64_t end = from;
    // A CR ends the value only with an LF behind it, and the length test keeps bytes[end + 1]
    // inside the data; a lone CR stays in the value.
    while (end < length && bytes[end] != 0 && !(bytes[end] == '\r' && length - end > 1 && bytes[end + 1] == '\n'))
        ++end;
    return end;
}

XString WidenAnsi(const uint8_t* bytes, uint64_t n) {
    XString text;
    // Capped because the string length and the converter's counts are signed 32-bit numbers.
    const auto units = int32_t(std::min<uint64_t>(n, INT_MAX - 1));
    text.SetLength(units);
    platform::MultiByteToWideChar(platform::CP_ACP, 0, reinterpret_cast<const char*>(bytes), units, text.Data(), units);
    return text;
}

// 1-based position of the first "//", 0 when there is none.
int32_t FindDoubleSlash(const XString& text) {
    for (int32_t i = 1; i < text.Length(); ++i)
        if (text.GetAt(i) == u'/' && text.GetAt(i + 1) == u'/') return i;
    return 0;
}

bool NeedsPercentEncoding(uint8_t c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr;
}

// host keeps the name and portText takes what follows its ":"; an IPv6 literal is refused.
bool SplitHostAndPort(XString& host, XString& portText, XString& problem) {
    const int32_t open = host.Find(u'[', 1), close = host.Find(u']', 1);
    if (open || close) {
        problem = open && close > open ? u"The URL names an IPv6 address; only IPv4 addresses and host names are reached."
                                       : u"The URL's host holds an IPv6 bracket without its partner.";
        return false;
    }
    // Only the first colon splits: "host:80:81" leaves "80:81", which ParsePort refuses, and
    // "host:" leaves an empty port text, so the default port stays.
    if (const int32_t colon = host.Find(u':', 1)) {
        portText = host.MidToEnd(colon + 1);
        host = host.Left(colon - 1);
    }
    return true;
}

// Decimal digits only, from 1 to 65535; leading zeros allowed.
bool ParsePort(const XString& text, uint32_t& port) {
    if (!IsAllDigits(text.Data())) return false;
    uint32_t value = 0;
    for (int32_t i = 1; i <= text.Length(); ++i) {
        value = value * 10 + uint32_t(text.GetAt(i) - u'0');
        // Tested after each digit, so value is at most 65535 before the next product and cannot
        // wrap, however long the text is.
        if (value > 65535) return false;
    }
    if (value == 0) return false;
    port = value;
    return true;
}

bool ContainsEncodedNul(const XString& path) {
    for (int32_t i = 1; i + 2 <= path.Length(); ++i)
        if (path.GetAt(i) == u'%' && path.GetAt(i + 1) == u'0' && path.GetAt(i + 2) == u'0') return true;
    return false;
}

}  // namespace

XString EncodeHttpPath(const XString& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    XString copy = path;
    // Built as 8-bit text and widened once: appending to an XString piece by piece is quadratic.
    std::string target;
    for (const char* p = copy.ToUtf8(); *p; ++p) {
        // Unsigned, because a negative char shifted right would index before kHex. The bytes C3 A9
        // become "%C3%A9".
        const auto c = uint8_t(*p);
        if (NeedsPercentEncoding(c)) {
            target += '%';
            target += kHex[c >> 4];
            target += kHex[c & 0xF];
        } else {
            target += char(c);
        }
    }
    if (target.empty()) target.push_back('/');
    return XString(target.c_str(), true);
}

bool ParseHttpUrl(const char16_t* url, XString& host, uint32_t& port, XString& path, XString& problem) {
    const XString whole(url ? url : u"");
    const int32_t slashes = FindDoubleSlash(whole);
    host = slashes ? whole.MidToEnd(slashes + 2) : whole;
    path = u"";
    port = kDefaultHttpPort;
    problem = u"";
    // The path goes first, so that an "@" or ":" inside it is not taken for user information or a
    // port.
    if (const int32_t slash = host.Find(u'/', 1)) {
        path = host.MidToEnd(slash);
        host = host.Left(slash - 1);
    }
    if (host.Find(u'@', 1)) {
        problem = u"The URL carries a user name or password before its host, which is never sent.";
        return false;
    }
    XString portText;
    if (!SplitHostAndPort(host, portText, problem)) return false;
    if (!portText.IsEmpty() && !ParsePort(portText, port)) {
        problem = u"The URL's port '";
        problem += portText;
        problem += u"' is not a number from 1 to 65535.";
        return false;
    }
    // Tested after the port is split off, so that ":8080" counts as having no host too.
    if (host.IsEmpty()) {
        problem = u"The URL names no host.";
        return false;
    }
    if (ContainsEncodedNul(path)) {
        problem = u"The URL's path holds %00, a NUL byte, which no request may carry.";
        return false;
    }
    return true;
}

uint64_t HttpHeadLength(const uint8_t* bytes, uint64_t length) {
    // Peek compares four bytes, so the scan stops when fewer are left. A 15-byte status line
    // followed directly by the blank line gives 15 + 4 = 19.
    for (ByteReader in(bytes, length); in.Remaining() >= 4; in.Skip(1))
        if (in.Peek("\r\n\r\n")) return in.Position() + 4;
    return 0;
}

namespace {

// The value after the next match of name from pos on, pos moved past the match; false without one.
bool NextHttpHeaderValue(const uint8_t* bytes, uint64_t length, const char* name, uint64_t& pos, XString& value) {
    const size_t nameLength = name ? std::strlen(name) : 0;
    if (!bytes || length == 0 || nameLength == 0) return false;
    const uint64_t head = HttpHeadLength(bytes, length);
    // While the blank line has not come, all the bytes count as head; once it has, no match may
    // begin in the body.
    const uint64_t searchEnd = head != 0 ? head : length;
    for (; pos < searchEnd && nameLength <= length - pos; ++pos) {
        if (!NameMatchesAt(bytes + pos, name, nameLength)) continue;
        // Only the name is passed, not its value, so a name that starts with CR LF can match next
        // at the line end right behind this value.
        pos += nameLength;
        value = WidenAnsi(bytes + pos, ValueEnd(bytes, pos, length) - pos);
        return true;
    }
    return false;
}

}  // namespace

// The name matches anywhere in the head, even inside a longer header name or a value, so a caller
// that needs the start of a line puts CR LF before it.
XString FindHttpHeaderValue(const uint8_t* bytes, uint64_t length, const char* name) {
    uint64_t pos = 0;
    XString value;
    NextHttpHeaderValue(bytes, length, name, pos, value);
    return value;
}

XString FindDifferingHttpHeaderValue(const uint8_t* bytes, uint64_t length, const char* name) {
    uint64_t pos = 0;
    XString first, value;
    if (!NextHttpHeaderValue(bytes, length, name, pos, first)) return XString();
    first.TrimLeft();
    first.TrimRight();
    // Values "5" and " 5 " agree, while "5" followed by "7" returns "7".
    while (NextHttpHeaderValue(bytes, length, name, pos, value)) {
        value.TrimLeft();
        value.TrimRight();
        if (!(value == first.Data())) return value;
    }
    return XString();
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

XString SecondsText(uint32_t ms) {
    XString text = XString::FromInt64(ms / 1000);
    if (ms % 1000 != 0) {
        // Adding 1000 keeps the fraction's leading zeros: 25050 ms gives "1050", trimmed to "105",
        // and the text becomes "25.05 s". The leading 1 also stops the loop that drops zeros.
        XString fraction = XString::FromInt64(1000 + ms % 1000);  // "1300": the digits after "1"
        while (fraction.GetAt(fraction.Length()) == u'0') fraction = fraction.Left(fraction.Length() - 1);
        text += u".";
        text += fraction.MidToEnd(2);
    }
    text += u" s";
    return text;
}
