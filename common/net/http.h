// HTTP helpers around the socket: URL splitting, the content type, dotted-address tests.
#pragma once

#include <cstdint>

#include "common/xstring.h"

class XTCPSocket;

// Host after the first "//" (the whole text without one), path from the host's first "/"
// (empty without), port after the host's first ":" (80 when absent or 0). No scheme other
// than the skipped one, no user information, IPv6 brackets or percent-decoding.
void ParseHttpUrl(const char16_t* url, XString& host, uint32_t& port, XString& path);
// The Content-Type value of the socket's last response, without leading and trailing spaces.
XString GetHttpContentType(const XTCPSocket& socket, XString& result);
// first = the text of rest before its first ".", rest = the text after it; without a dot
// first takes it all and rest becomes empty.
void SplitFirstToken(XString& first, XString& rest);
// Not empty, and every character 0 to 9.
bool IsAllDigits(const char16_t* text);
