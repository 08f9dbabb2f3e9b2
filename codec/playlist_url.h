// Playlist URL resolution: an http:// URL that serves a PLS or M3U playlist is replaced by
// the playlist's first entry before the decoder opens it.
#pragma once

#include "common/xbytebuffer.h"
#include "common/xstring.h"

// Up to five fetches; path keeps the last value reached. Only an http:// entry is taken, so a
// remote playlist can never make the decoder open a local file.
void ResolvePlaylistUrl(XString& path);

// One HTTP/1.0 GET of at most about 16 KB. On success contentType holds the response's
// Content-Type and body the bytes after its head; on any failure contentType is empty and
// body is left as it was.
void HttpGetSmall(const char16_t* url, XByteBuffer& body, XString& contentType);
