// Winsock 2 behind the socket calls: the platform's records have Winsock's own layout.
#include "platform/socket.h"

#include <cstddef>
#include <cstring>

#include "platform/win32/windows_api.h"

namespace platform {

// Forwards the socket calls to the Winsock functions of the same names, so results and error codes
// come back unchanged. Pointers to the platform's records are reinterpreted, not converted, which
// works only while sizes and member offsets agree; these assertions stop the build when they
// drift. WSADATA is the exception and is copied member by member. Winsock wants a successful
// WSAStartup before the other socket calls, and one WSACleanup for each successful start.
static_assert(sizeof(SOCKET) == sizeof(::SOCKET));
static_assert(sizeof(sockaddr_in) == sizeof(::sockaddr_in));
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(::sockaddr_in, sin_port));
static_assert(offsetof(sockaddr_in, sin_addr) == offsetof(::sockaddr_in, sin_addr));
static_assert(sizeof(fd_set) == sizeof(::fd_set));
static_assert(offsetof(fd_set, fd_array) == offsetof(::fd_set, fd_array));
static_assert(sizeof(timeval) == sizeof(::timeval));
static_assert(sizeof(hostent) == sizeof(::hostent));
static_assert(offsetof(hostent, h_addrtype) == offsetof(::hostent, h_addrtype));
static_assert(offsetof(hostent, h_addr_list) == offsetof(::hostent, h_addr_list));

int WSAStartup(uint16_t requestedVersion, WSADATA* data) {
    ::WSADATA native{};
    // Winsock fills a zeroed local record, so data may be null, and a failed start still hands out
    // defined values.
    int code = ::WSAStartup(requestedVersion, &native);
    if (data) {
        *data = WSADATA{};
        data->wVersion = native.wVersion;
        data->wHighVersion = native.wHighVersion;
        data->iMaxSockets = native.iMaxSockets;
        data->iMaxUdpDg = native.iMaxUdpDg;
        // The destination's size sets the byte count, so the native array must be at least as
        // long.
        std::memcpy(data->szDescription, native.szDescription, sizeof data->szDescription);
        std::memcpy(data->szSystemStatus, native.szSystemStatus, sizeof data->szSystemStatus);
    }
    return code;
}

int WSACleanup() { return ::WSACleanup(); }

int WSAGetLastError() { return ::WSAGetLastError(); }
void WSASetLastError(int code) { ::WSASetLastError(code); }

SOCKET socket(int family, int type, int protocol) { return ::socket(family, type, protocol); }
int closesocket(SOCKET s) { return ::closesocket(s); }

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    return ::connect(s, reinterpret_cast<const ::sockaddr*>(name), nameLength);
}

int send(SOCKET s, const char* buffer, int length, int flags) { return ::send(s, buffer, length, flags); }
int recv(SOCKET s, char* buffer, int length, int flags) { return ::recv(s, buffer, length, flags); }

int select(int nfds, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
    // Winsock rewrites the sets in place, leaving only the ready sockets, so callers must refill
    // them before the next call. It ignores nfds, and a null timeout waits without limit.
    return ::select(nfds, reinterpret_cast<::fd_set*>(readSet), reinterpret_cast<::fd_set*>(writeSet),
                    reinterpret_cast<::fd_set*>(exceptSet), reinterpret_cast<::timeval*>(const_cast<timeval*>(timeout)));
}

int ioctlsocket(SOCKET s, LONG command, uint32_t* argument) {
    static_assert(sizeof(u_long) == sizeof(uint32_t));
    return ::ioctlsocket(s, command, reinterpret_cast<u_long*>(argument));
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    return ::getsockopt(s, level, name, value, length);
}

// The record belongs to Winsock and the thread's next lookup may overwrite it: copy what is
// needed, never free it.
hostent* gethostbyname(const char* name) { return reinterpret_cast<hostent*>(::gethostbyname(name)); }

hostent* gethostbyaddr(const char* address, int length, int type) {
    return reinterpret_cast<hostent*>(::gethostbyaddr(address, length, type));
}

uint32_t inet_addr(const char* text) { return ::inet_addr(text); }

}  // namespace platform
