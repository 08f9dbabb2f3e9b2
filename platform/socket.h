// Winsock 2 stand-in: IPv4 TCP client calls with Winsock results and WSA error codes over POSIX sockets.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

// Several Winsock names (AF_INET, SOL_SOCKET, SO_SNDBUF, FIONBIO, INADDR_NONE, htons) are
// also POSIX macros with other values: include this header before any POSIX network header.
namespace platform {

// A SOCKET is a descriptor number, never 0-2.
using SOCKET = uintptr_t;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

// Winsock's values under names the POSIX macros leave alone, for code that sees both.
namespace winsock {
constexpr int kAfInet = 2;
constexpr int kSolSocket = 0xFFFF;
constexpr int kSoSndBuf = 0x1001;
constexpr int kSoError = 0x1007;
constexpr LONG kFionbio = LONG(0x8004667Eu);  // _IOW('f', 126, u_long)
constexpr uint32_t kInaddrNone = 0xFFFFFFFFu;
constexpr int kFdSetSize = 64;
}  // namespace winsock

constexpr int AF_INET = winsock::kAfInet;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int SOL_SOCKET = winsock::kSolSocket;
constexpr int SO_SNDBUF = winsock::kSoSndBuf;
constexpr int SO_ERROR = winsock::kSoError;
constexpr LONG FIONBIO = winsock::kFionbio;
constexpr uint32_t INADDR_NONE = winsock::kInaddrNone;

// Winsock error codes beyond the three in win32_types.h.
constexpr DWORD WSAEINTR = 10004;
constexpr DWORD WSAEFAULT = 10014;
constexpr DWORD WSAEINVAL = 10022;
constexpr DWORD WSAEMFILE = 10024;
constexpr DWORD WSAEWOULDBLOCK = 10035;
constexpr DWORD WSAENOTSOCK = 10038;
constexpr DWORD WSAENOPROTOOPT = 10042;
constexpr DWORD WSAEAFNOSUPPORT = 10047;
constexpr DWORD WSAEADDRNOTAVAIL = 10049;
constexpr DWORD WSAENETUNREACH = 10051;
constexpr DWORD WSAENOBUFS = 10055;
constexpr DWORD WSAENOTCONN = 10057;
constexpr DWORD WSAECONNREFUSED = 10061;
constexpr DWORD WSAEHOSTUNREACH = 10065;
constexpr DWORD WSAVERNOTSUPPORTED = 10092;
constexpr DWORD WSANOTINITIALISED = 10093;
constexpr DWORD WSAHOST_NOT_FOUND = 11001;
constexpr DWORD WSATRY_AGAIN = 11002;
constexpr DWORD WSANO_RECOVERY = 11003;

struct WSADATA {
    uint16_t wVersion;
    uint16_t wHighVersion;
    uint16_t iMaxSockets;
    uint16_t iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[257];
    char szSystemStatus[129];
};

struct in_addr {
    uint32_t s_addr;  // network byte order
};

struct sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    int16_t sin_family;
    uint16_t sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

// Owned by the calling thread until its next gethostbyname or gethostbyaddr.
struct hostent {
    char* h_name;
    char** h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char** h_addr_list;
};

struct timeval {
    LONG tv_sec;
    LONG tv_usec;
};

// Winsock's set: a count and the sockets themselves (not a bit mask).
struct fd_set {
    UINT fd_count;
    SOCKET fd_array[winsock::kFdSetSize];
};

// The FD_ZERO, FD_SET and FD_ISSET macros of Winsock.
inline void FdZero(fd_set* set) { set->fd_count = 0; }
inline void FdSet(SOCKET s, fd_set* set) {
    for (UINT i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s) return;
    if (set->fd_count < UINT(winsock::kFdSetSize)) set->fd_array[set->fd_count++] = s;
}
inline bool FdIsSet(SOCKET s, const fd_set* set) {
    for (UINT i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s) return true;
    return false;
}

constexpr uint16_t htons(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }

// Counted: each successful start-up needs one clean-up. Until the first start-up every
// other call fails with WSANOTINITIALISED. Only version 2.x is offered.
int WSAStartup(uint16_t requestedVersion, WSADATA* data);
int WSACleanup();

// The thread's last-error slot, shared with GetLastError.
int WSAGetLastError();
void WSASetLastError(int code);

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
// Blocks until the connection stands or the system gives up; a non-blocking socket answers
// WSAEWOULDBLOCK at once, and select then finds it writable (or failed: SO_ERROR says why).
int connect(SOCKET s, const sockaddr* name, int nameLength);
// Never raises SIGPIPE; a non-blocking socket without room gives WSAEWOULDBLOCK.
int send(SOCKET s, const char* buffer, int length, int flags);
// 0 when the peer closed the connection.
int recv(SOCKET s, char* buffer, int length, int flags);
// nfds is ignored, as Winsock does. Each set keeps only its ready sockets; the result is
// their total count, 0 when the time ran out (a null timeout waits for ever).
int select(int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);
// FIONBIO only.
int ioctlsocket(SOCKET s, LONG command, uint32_t* argument);
// SOL_SOCKET with SO_SNDBUF, or SO_ERROR (the pending error as a WSA code, which it clears).
int getsockopt(SOCKET s, int level, int name, char* value, int* length);

// IPv4 addresses only. The result lives in thread-owned storage until the next call.
hostent* gethostbyname(const char* name);
// The name registered for a 4-byte IPv4 address; null when none is known.
hostent* gethostbyaddr(const char* address, int length, int type);
// Dotted text in network byte order, with the short forms a.b.c, a.b and a and octal or
// hexadecimal parts; INADDR_NONE for anything else.
uint32_t inet_addr(const char* text);

}  // namespace platform
