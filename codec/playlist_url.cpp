// Playlist URL resolution: small HTTP/1.0 fetches whose PLS or M3U body names the next URL.
#include "codec/playlist_url.h"

#include "common/net/http.h"
#include "common/net/xtcpsocket.h"
#include "common/xfield.h"
#include "common/xplaylist.h"

namespace {

constexpr int kMaxPasses = 5;
constexpr uint32_t kFetchTimeoutMs = 30000;
constexpr uint32_t kMaxResponseBytes = 16384;

enum class PlaylistKind { None, Pls, M3u };

// The content type as a whole, letters folded: parameters such as a character set select nothing.
PlaylistKind KindOf(const XString& contentType) {
    static constexpr struct {
        const char16_t* type;
        PlaylistKind kind;
    } kTypes[] = {
        {u"audio/x-scpls", PlaylistKind::Pls},
        {u"audio/scpls", PlaylistKind::Pls},
        {u"application/x-mpegurl", PlaylistKind::M3u},
        {u"application/mpegurl", PlaylistKind::M3u},
    };
    for (const auto& t : kTypes)
        if (FieldKeysMatch(contentType.Data(), t.type)) return t.kind;
    return PlaylistKind::None;
}

bool IsHttpUrl(const XString& path) { return FieldKeyStartsWith(path.Data(), u"http://"); }

// The bytes after the first blank line of the response; none when it has no blank line.
void TakeBody(const XByteBuffer& response, XByteBuffer& body) {
    const uint64_t head = HttpHeadLength(response.Data(), response.Length());
    if (head == 0)
        body.Assign(nullptr, 0);
    else
        body.Assign(response.Data() + head, response.Length() - head);
}

}  // namespace

void HttpGetSmall(const char16_t* url, XByteBuffer& body, XString& contentType) {
    contentType = u"";
    XString host, path, problem;
    uint32_t port = 0;
    // A URL refused here is refused again, with its reason, when the decoder opens it.
    if (!ParseHttpUrl(url, host, port, path, problem)) return;
    XTCPSocket socket;
    // The whole fetch, connect included, within the bound, however slowly the answer trickles in.
    socket.SetDeadline(kFetchTimeoutMs);
    if (!socket.Connect(host.ToAnsi(), port, "Tarvo UPnP", kFetchTimeoutMs)) return;
    if (!socket.SendRequest(EncodeHttpPath(path).ToAnsi(), nullptr, "HTTP/1.0")) return;
    if (!socket.ReceiveResponse(kResponseWhole, kMaxResponseBytes) || socket.Response().Length() == 0) return;
    if (socket.GetHeaderValue("HTTP/?.? ").ToInt64() != 200) return;
    GetHttpContentType(socket, contentType);
    TakeBody(socket.Response(), body);
}

void ResolvePlaylistUrl(XString& path) {
    if (!IsHttpUrl(path)) return;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        XByteBuffer body;
        XString contentType;
        HttpGetSmall(path.Data(), body, contentType);
        const PlaylistKind kind = KindOf(contentType);
        if (kind == PlaylistKind::None) return;
        XPlaylist playlist;
        const bool loaded = kind == PlaylistKind::Pls ? playlist.LoadPLS(body) : playlist.LoadM3U(body);
        if (!loaded || playlist.Count() == 0) return;
        // The entry comes from a remote server: a local path or another scheme is not followed,
        // and the decoder opens the playlist's own URL instead.
        const XString next = playlist.At(0)->GetFilename();
        if (!IsHttpUrl(next)) return;
        path = next;
    }
}
