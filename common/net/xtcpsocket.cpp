// XTCPSocket: connect, request, polled sends and receives with idle time-outs, head look-ups.
#include "common/net/xtcpsocket.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/net/http.h"
#include "common/process_cleanup.h"
#include "platform/clock.h"

namespace {

constexpr double kPollSeconds = 0.05;
constexpr uint32_t kSendIdleTimeoutMs = 45000;
constexpr uint32_t kMinSendChunk = 8192;
constexpr uint32_t kReceiveStep = 1024;
constexpr uint64_t kResponseReserve = 10000;
constexpr uint64_t kDefaultResponseReserve = 20000;
constexpr int32_t kRequestReserve = 2000;

uint32_t Now() { return platform::GetTickCount(); }

bool HasLineBreak(const char* text) { return std::strchr(text, '\r') || std::strchr(text, '\n'); }

int32_t WaitFor(platform::SOCKET s, double seconds, bool forWriting) {
    platform::fd_set ready, failed;
    platform::FdZero(&ready);
    platform::FdZero(&failed);
    platform::FdSet(s, &ready);
    platform::FdSet(s, &failed);
    const auto micros = int64_t(seconds * 1000000);
    const platform::timeval timeout{platform::LONG(micros / 1000000), platform::LONG(micros % 1000000)};
    const int r = forWriting ? platform::select(0, nullptr, &ready, &failed, &timeout)
                             : platform::select(0, &ready, nullptr, &failed, &timeout);
    if (r == platform::SOCKET_ERROR || platform::FdIsSet(s, &failed)) return -1;
    return platform::FdIsSet(s, &ready) ? 1 : 0;
}

}  // namespace

int32_t WaitReadable(platform::SOCKET s, double seconds) { return WaitFor(s, seconds, false); }

int32_t WaitWritable(platform::SOCKET s, double seconds) { return WaitFor(s, seconds, true); }

XTCPSocket::XTCPSocket()
    : sendIdleTimeoutMs(kSendIdleTimeoutMs),
      sendChunk(kMinSendChunk),
      recvTimeoutMs(0),
      port(kDefaultHttpPort),
      socketHandle(0),
      throttle(DefaultNetThrottle()),
      lastActivityTick(0),
      peerClosed(false),
      receiveFailed(false),
      deadlineSet(false),
      deadlineStart(0),
      deadlineMs(0),
      failureCode(0) {}

XTCPSocket::~XTCPSocket() { Close(); }

void XTCPSocket::Close() {
    if (socketHandle != 0) platform::closesocket(socketHandle);
    socketHandle = 0;
}

bool XTCPSocket::Connect(const char* hostText, uint32_t portNumber, const char* agent, uint32_t timeoutMs) {
    recvTimeoutMs = timeoutMs;
    Close();
    receiveFailed = false;
    failureText = u"";
    failureCode = 0;
    userAgent = XString(agent, false);
    host = XString(hostText, false);
    port = portNumber;
    // The host comes from a URL and goes into the Host header: no line break may come with it.
    if (!hostText || HasLineBreak(hostText)) return Fail(int(platform::WSAEINVAL), u"The host name holds a line break.");
    const platform::SOCKET s = platform::socket(platform::AF_INET, platform::SOCK_STREAM, platform::IPPROTO_TCP);
    if (s == platform::INVALID_SOCKET) {
        XString text = u"No socket could be created (Winsock error ";
        text += XString::FromInt64(platform::WSAGetLastError());
        text += u").";
        return Fail(platform::WSAGetLastError(), text);
    }
    socketHandle = s;
    if (!ResolveAndConnect(hostText)) return false;
    return OnConnected();
}

bool XTCPSocket::ResolveAndConnect(const char* hostText) {
    XString rest = host, piece;
    bool dotted = true;
    for (int i = 0; i < 4; ++i) {
        SplitFirstToken(piece, rest);
        dotted = dotted && IsAllDigits(piece.Data());
    }
    uint32_t address = platform::inet_addr(hostText);
    bool resolved = address != platform::INADDR_NONE;
    if (!dotted) {
        const platform::hostent* found =
            resolved ? platform::gethostbyaddr(reinterpret_cast<const char*>(&address), 4, platform::AF_INET)
                     : platform::gethostbyname(hostText);
        resolved = found && found->h_length == 4 && found->h_addr_list && found->h_addr_list[0];
        if (resolved) std::memcpy(&address, found->h_addr_list[0], 4);
    }
    // Four digit groups that inet_addr refuses (300.1.1.1) name no host: never the broadcast address.
    if (!resolved) {
        const int code = dotted ? int(platform::WSAHOST_NOT_FOUND) : platform::WSAGetLastError();
        Close();
        XString text = u"The host name '";
        text += host;
        text += u"' could not be resolved.";
        return Fail(code, text);
    }
    platform::sockaddr_in target{};
    target.sin_family = platform::AF_INET;
    target.sin_port = platform::htons(uint16_t(port));
    target.sin_addr.s_addr = address;
    return ConnectWithin(target);
}

bool XTCPSocket::ConnectWithin(const platform::sockaddr_in& target) {
    const auto* address = reinterpret_cast<const platform::sockaddr*>(&target);
    int code = 0;
    if (recvTimeoutMs == 0) {
        if (platform::connect(socketHandle, address, sizeof target) != platform::SOCKET_ERROR) return true;
        code = platform::WSAGetLastError();
    } else {
        // Non-blocking, so that a peer that never completes the handshake is given up on in time.
        uint32_t nonBlocking = 1;
        platform::ioctlsocket(socketHandle, platform::FIONBIO, &nonBlocking);
        if (platform::connect(socketHandle, address, sizeof target) != platform::SOCKET_ERROR) return true;
        code = platform::WSAGetLastError();
        const uint32_t start = Now();
        while (uint32_t(code) == platform::WSAEWOULDBLOCK) {
            const int32_t ready = WaitWritable(socketHandle, kPollSeconds);
            if (ready != 0) {
                // Writable means connected unless an error is pending; a failed connect may show
                // in the exception set instead (Winsock).
                int pending = 0, length = sizeof pending;
                if (platform::getsockopt(socketHandle, platform::SOL_SOCKET, platform::SO_ERROR,
                                         reinterpret_cast<char*>(&pending), &length) != 0)
                    pending = platform::WSAGetLastError();
                if (ready > 0 && pending == 0) return true;
                code = pending != 0 ? pending : int(platform::WSAENOTCONN);
            } else if (Now() - start > recvTimeoutMs || PastDeadline()) {
                code = int(platform::WSAETIMEDOUT);
            }
        }
    }
    if (uint32_t(code) == platform::WSAECONNREFUSED) {
        XString text = u"The connection to ";
        text += PeerName();
        text += u" was refused.";
        return Fail(code, text);
    }
    return Fail(code, FailureSentence(u"The connection to ", code, u" was not answered within ", recvTimeoutMs,
                                      u" failed"));
}

XString XTCPSocket::FailureSentence(const char16_t* lead, int code, const char16_t* timedOut, uint32_t timeoutMs,
                                    const char16_t* failed) const {
    XString text = lead;
    text += PeerName();
    if (uint32_t(code) == platform::WSAETIMEDOUT) {
        text += timedOut;
        text += SecondsText(timeoutMs);
        text += u".";
    } else {
        text += failed;
        text += u" (Winsock error ";
        text += XString::FromInt64(code);
        text += u").";
    }
    return text;
}

bool XTCPSocket::Fail(int code, const XString& text) {
    failureCode = code;
    failureText = text;
    platform::WSASetLastError(code);
    return false;
}

void XTCPSocket::SetDeadline(uint32_t ms) {
    deadlineSet = true;
    deadlineStart = Now();
    deadlineMs = ms;
}

bool XTCPSocket::PastDeadline() const { return deadlineSet && Now() - deadlineStart > deadlineMs; }

XString XTCPSocket::PeerName() const {
    XString name = host;
    name += u":";
    name += XString::FromInt64(port);
    return name;
}

bool XTCPSocket::OnConnected() {
    if (recvTimeoutMs != 0) {
        uint32_t nonBlocking = 1;
        platform::ioctlsocket(socketHandle, platform::FIONBIO, &nonBlocking);
    }
    int size = 0;
    int length = sizeof size;
    if (platform::getsockopt(socketHandle, platform::SOL_SOCKET, platform::SO_SNDBUF, reinterpret_cast<char*>(&size),
                             &length) != 0)
        size = 0;
    sendChunk = std::max(kMinSendChunk, uint32_t(std::max(size, 0)));
    return true;
}

bool XTCPSocket::SendRequest(const char* path, const char* extraHeaders, const char* version) {
    XString request;
    request.EnsureCapacity(kRequestReserve, 0);
    request += u"GET";
    if (path) {
        XString target(*path ? path : "/", false);
        target.Replace(u"\r", u"%0D");
        target.Replace(u"\n", u"%0A");
        request += u" ";
        request += target;
    }
    if (version) {
        request += u" ";
        request += XString(version, false);
    }
    if (!userAgent.IsEmpty()) {
        request += u"\r\nUser-Agent: ";
        request += userAgent;
    }
    if (!host.IsEmpty()) {
        request += u"\r\nHost: ";
        request += host;
        if (port != kDefaultHttpPort) {
            request += u":";
            request += XString::FromInt64(port);
        }
    }
    if (extraHeaders) {
        request += u"\r\n";
        request += XString(extraHeaders, false);
    }
    request += u"\r\n\r\n";
    const char* bytes = request.ToAnsi();
    return SendData(reinterpret_cast<const uint8_t*>(bytes), uint32_t(std::strlen(bytes)));
}

bool XTCPSocket::SendData(const uint8_t* bytes, uint32_t count) {
    if (socketHandle == 0) return false;
    lastActivityTick = Now();
    if (Send(bytes, count)) return true;
    const int code = platform::WSAGetLastError();
    return Fail(code, FailureSentence(u"The request to ", code, u" made no progress for ", sendIdleTimeoutMs,
                                      u" could not be sent"));
}

bool XTCPSocket::Send(const uint8_t* bytes, uint32_t count) {
    uint32_t sent = 0;
    while (sent < count) {
        if (!throttle->Wait(0)) {
            platform::WSASetLastError(int(platform::WSAECONNABORTED));
            return false;
        }
        const int32_t ready = WaitWritable(socketHandle, kPollSeconds);
        if (ready < 0) {
            platform::WSASetLastError(int(platform::WSAECONNRESET));
            return false;
        }
        if (ready > 0) {
            const uint32_t piece = std::min(count - sent, sendChunk);
            const int r = platform::send(socketHandle, reinterpret_cast<const char*>(bytes + sent),
                                         int(std::min<uint32_t>(piece, INT_MAX)), 0);
            if (r != platform::SOCKET_ERROR) {
                const uint32_t n = std::min(uint32_t(r), count - sent);
                throttle->OnSent(n);
                lastActivityTick = Now();
                sent += n;
                continue;
            }
            if (uint32_t(platform::WSAGetLastError()) != platform::WSAEWOULDBLOCK) return false;
        }
        if (Now() - lastActivityTick > sendIdleTimeoutMs || PastDeadline()) {
            platform::WSASetLastError(int(platform::WSAETIMEDOUT));
            return false;
        }
    }
    return true;
}

int32_t XTCPSocket::Receive(uint8_t* buffer, uint32_t capacity) {
    for (;;) {
        if (!throttle->Wait(0)) {
            platform::WSASetLastError(int(platform::WSAECONNABORTED));
            return -1;
        }
        // Checked before each poll: a peer that drips bytes never lets the line fall silent.
        if (PastDeadline()) {
            platform::WSASetLastError(int(platform::WSAETIMEDOUT));
            return -1;
        }
        const int32_t ready = WaitReadable(socketHandle, kPollSeconds);
        if (ready < 0) {
            platform::WSASetLastError(int(platform::WSAECONNRESET));
            return -1;
        }
        if (ready == 0) {
            if (Now() - lastActivityTick > recvTimeoutMs) {
                platform::WSASetLastError(int(platform::WSAETIMEDOUT));
                return -1;
            }
            continue;
        }
        const int r =
            platform::recv(socketHandle, reinterpret_cast<char*>(buffer), int(std::min<uint32_t>(capacity, INT_MAX)), 0);
        if (r > 0) {
            throttle->OnReceived(uint32_t(r));
            lastActivityTick = Now();
        }
        return r;
    }
}

bool XTCPSocket::GrowForReceive() {
    const uint64_t length = response.Length();
    if (response.Size() - length >= kReceiveStep) return true;
    return response.Resize(length + kReceiveStep, true, false, (length + 2048) / 3);
}

bool XTCPSocket::Terminate() {
    const uint64_t length = response.Length();
    if (response.Size() == length && !response.Resize(length + 1, true, false, 0)) return false;
    response.Data()[length] = 0;
    return true;
}

bool XTCPSocket::ReceiveResponse(uint32_t mode, uint32_t maxBytes) {
    if (socketHandle == 0) return false;
    response.SetLength(0);
    if (!response.Resize(maxBytes ? uint64_t(maxBytes) + kResponseReserve : kDefaultResponseReserve, false, false, 0))
        return false;
    response.SetLength(0);
    lastActivityTick = Now();
    peerClosed = false;
    for (;;) {
        if (!GrowForReceive()) return false;
        const uint64_t length = response.Length();
        const int32_t n = Receive(response.Data() + length, kReceiveStep);
        if (n < 0) {
            const bool timedOut = Now() - lastActivityTick > recvTimeoutMs;
            const int code = platform::WSAGetLastError();
            if (timedOut || uint32_t(code) != platform::WSAEWOULDBLOCK) {
                failureCode = timedOut ? int(platform::WSAETIMEDOUT) : code;
                receiveFailed = true;
                break;
            }
            continue;
        }
        if (n == 0) {
            // After a reset a socket reads as closed: that close is no orderly end.
            peerClosed = !receiveFailed;
            return Terminate();
        }
        response.SetLength(length + uint32_t(n));
        if (maxBytes != 0 && response.Length() >= maxBytes) return Terminate();
        // The blank line may straddle the receives: its search starts three bytes back.
        const uint64_t from = length < 3 ? 0 : length - 3;
        if (mode == kResponseHead && HttpHeadLength(response.Data() + from, response.Length() - from) != 0)
            return Terminate();
    }
    // The line fell silent or broke: in the lenient mode what came before still counts.
    if (mode == kResponseKeepPartial && response.Length() != 0) return Terminate();
    return false;
}

XString XTCPSocket::GetHeaderValue(const char* name) const {
    return FindHttpHeaderValue(response.Data(), response.Length(), name);
}

XString GetHttpContentType(const XTCPSocket& socket, XString& result) {
    result = socket.GetHeaderValue("Content-Type:");
    result.TrimLeft();
    result.TrimRight();
    return result;
}

void InitWinsock() {
    platform::WSADATA data;
    platform::WSAStartup(0x0202, &data);
    RegisterProcessCleanup(CleanupWinsock);
}

void CleanupWinsock() { platform::WSACleanup(); }
