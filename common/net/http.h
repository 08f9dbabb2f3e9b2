// HTTP text helpers below the socket: URL splitting and path encoding, the response head and its
// values, dotted-address tests.
#pragma once

#include <cstdint>

#include "common/xstring.h"

constexpr uint32_t kDefaultHttpPort = 80;

// Host after the first "//" (the whole text without one), path from the host's first "/"
// (empty without), port after the host's ":" (80 when absent or empty). No scheme other than the
// skipped one and no percent-decoding. False, with the reason in problem, for a URL that could
// reach a place other than the one written: a port that is not a number from 1 to 65535, user
// information, an IPv6 literal (only IPv4 is reached), no host, or %00 in the path.
bool ParseHttpUrl(const char16_t* url, XString& host, uint32_t& port, XString& path, XString& problem);
// The bytes of an HTTP head up to and including its blank line; 0 when there is none.
uint64_t HttpHeadLength(const uint8_t* bytes, uint64_t length);
// The request target for a URL path: its UTF-8 bytes, with every byte that may not stand in a
// request line (controls, space, non-ASCII, " < > \ ^ ` { | }) written as %XX. A "%" stays as it
// is: a path from a URL may already be encoded. An empty path gives "/".
XString EncodeHttpPath(const XString& path);
// The text after the first match of name (ASCII letters folded, "?" matching any byte) in the
// head of the response bytes, up to the line end; empty when not found. Leading spaces are kept.
XString FindHttpHeaderValue(const uint8_t* bytes, uint64_t length, const char* name);
// The value of a later match of name that differs from the first match's (outer spaces aside);
// empty when every match agrees.
XString FindDifferingHttpHeaderValue(const uint8_t* bytes, uint64_t length, const char* name);
// first = the text of rest before its first ".", rest = the text after it; without a dot
// first takes it all and rest becomes empty.
void SplitFirstToken(XString& first, XString& rest);
// Not empty, and every character 0 to 9.
bool IsAllDigits(const char16_t* text);
// A time-out for a message: "25 s", "0.3 s".
XString SecondsText(uint32_t ms);
