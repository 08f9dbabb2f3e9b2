// XTCPSocket: a TCP client connection that sends an HTTP GET, receives the response under
// time-outs and looks up values in its head; Winsock's start-up and clean-up for the module.
#pragma once

#include <cstdint>

#include "common/net/xnetthrottle.h"
#include "common/xbytebuffer.h"
#include "common/xstring.h"
#include "platform/socket.h"

// ReceiveResponse modes: what a transfer that falls silent or breaks still delivers.
constexpr uint32_t kResponseKeepPartial = 0;  // completes when at least one byte came
constexpr uint32_t kResponseHead = 1;         // fails; completes as soon as the head's blank line came
constexpr uint32_t kResponseWhole = 2;        // fails

// After Connect the socket is non-blocking and every wait polls select in 50 ms steps, timed
// by the tick count. One object can be connected again and again; each Connect starts afresh.
class XTCPSocket {
public:
    XTCPSocket();
    // Not virtual: owners destroy the concrete type.
    ~XTCPSocket();
    XTCPSocket(const XTCPSocket&) = delete;
    XTCPSocket& operator=(const XTCPSocket&) = delete;

    // One receive of at most capacity bytes once data is there: the count, 0 when the peer
    // closed, or -1 with the Winsock error set (10053 ended by the throttle, 10054 a broken
    // connection, 10060 silence beyond the receive time-out, or recv's own).
    virtual int32_t Receive(uint8_t* buffer, uint32_t capacity);
    // Sends every byte or fails: false on an error or after the send idle time-out without progress.
    virtual bool Send(const uint8_t* bytes, uint32_t count);
    // Makes the new connection non-blocking and sizes the send pieces.
    virtual bool OnConnected();

    // host and userAgent are ANSI text; recvTimeoutMs is the longest silence a receive waits and
    // also bounds the connect, which runs non-blocking (a full listen queue never answers).
    // A host holding a CR or LF is refused before any look-up.
    bool Connect(const char* host, uint32_t port, const char* userAgent, uint32_t recvTimeoutMs);
    // "GET path version" with the User-Agent and Host headers and the extra header lines
    // (separated by CR LF inside the text); each part may be null. A CR or LF in the path is
    // sent percent-encoded: no text from a URL may start a header line of its own.
    bool SendRequest(const char* path, const char* extraHeaders, const char* version);
    bool SendData(const uint8_t* bytes, uint32_t count);
    // Receives into Response() until the peer closes, maxBytes (0: no limit) have come, or the
    // line fails; see the modes above. Up to maxBytes + 1023 bytes, followed by one NUL.
    bool ReceiveResponse(uint32_t mode, uint32_t maxBytes);
    // The text after the first match of name (ASCII letters folded, "?" matching any byte) in
    // the response head, up to the line end; empty when not found. Leading spaces are kept.
    XString GetHeaderValue(const char* name) const;
    void Close();

    bool IsConnected() const { return socketHandle != 0; }
    // The bytes of the last ReceiveResponse; its valid length counts them.
    const XByteBuffer& Response() const { return response; }
    // For an owner that removes bytes in place (interleaved metadata) before reading them.
    XByteBuffer& Response() { return response; }
    // The last ReceiveResponse ended because the peer closed the connection in order, with no
    // reset or time-out on this connection before.
    bool PeerClosed() const { return peerClosed; }
    // The owner may change the time-outs between calls.
    void SetReceiveTimeout(uint32_t ms) { recvTimeoutMs = ms; }
    uint32_t ReceiveTimeout() const { return recvTimeoutMs; }
    void SetSendIdleTimeout(uint32_t ms) { sendIdleTimeoutMs = ms; }
    // A bound on everything from now on, whatever trickles in: connects, sends and receives fail
    // with WSAETIMEDOUT once ms have passed. It stays through Connect until cleared.
    void SetDeadline(uint32_t ms);
    void ClearDeadline() { deadlineSet = false; }
    bool HasDeadline() const { return deadlineSet; }
    bool PastDeadline() const;
    // "host:port", for messages.
    XString PeerName() const;
    // Why the last Connect or SendData failed, as a sentence for the error log; empty when neither did.
    const XString& FailureText() const { return failureText; }
    // The Winsock error that ended the last failed Connect, send or receive.
    int FailureCode() const { return failureCode; }

private:
    uint32_t sendIdleTimeoutMs;
    uint32_t sendChunk;
    uint32_t recvTimeoutMs;
    XString userAgent;
    XString host;
    uint32_t port;
    platform::SOCKET socketHandle;
    XByteBuffer response;
    XNetThrottle* throttle;
    uint32_t lastActivityTick;
    bool peerClosed;
    bool receiveFailed;
    bool deadlineSet;
    uint32_t deadlineStart;
    uint32_t deadlineMs;
    XString failureText;
    int failureCode;

    bool ResolveAndConnect(const char* hostText);
    bool ConnectWithin(const platform::sockaddr_in& target);
    bool Fail(int code, const XString& text);
    // "lead host:port", then timedOut and the seconds for WSAETIMEDOUT, else failed and the code.
    XString FailureSentence(const char16_t* lead, int code, const char16_t* timedOut, uint32_t timeoutMs,
                            const char16_t* failed) const;
    bool GrowForReceive();
    bool Terminate();
};

// The Content-Type value of the socket's last response, without leading and trailing spaces.
XString GetHttpContentType(const XTCPSocket& socket, XString& result);

// One select on the socket with the exception set: -1 on failure or an exception, 1 ready,
// 0 when the time ran out.
int32_t WaitReadable(platform::SOCKET s, double seconds);
int32_t WaitWritable(platform::SOCKET s, double seconds);

// Module start-up (Winsock 2.2, result ignored) and its registered clean-up.
void InitWinsock();
void CleanupWinsock();
