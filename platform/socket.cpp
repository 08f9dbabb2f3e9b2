// POSIX sockets behind the Winsock calls: descriptors as SOCKETs, poll behind select, getaddrinfo
// behind the host look-ups, errno translated to WSA codes.
#include "platform/socket.h"

// The Winsock names above are all in place; the POSIX macros of the same names may follow.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/handle_io.h"
#include "platform/last_error.h"

namespace platform {
namespace {

std::atomic<int> startups{0};

struct ErrnoToWsa {
    int err;
    DWORD code;
};

constexpr ErrnoToWsa kWsaErrors[] = {
    {EINTR, WSAEINTR},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK},  // a non-blocking connect under way
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETUNREACH, WSAENETUNREACH},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {ENOTCONN, WSAENOTCONN},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},  // Winsock reports a send on a connection the peer reset
    {ETIMEDOUT, WSAETIMEDOUT},
};

int FailWith(DWORD code) {
    SetLastError(code);
    return SOCKET_ERROR;
}

DWORD WsaFromErrno(int err) {
    for (const ErrnoToWsa& m : kWsaErrors)
        if (m.err == err) return m.code;
    return WSAEINVAL;
}

int FailFromErrno() { return FailWith(WsaFromErrno(errno)); }

bool Started() {
    if (startups.load() > 0) return true;
    SetLastError(WSANOTINITIALISED);
    return false;
}

// A SOCKET that this layer handed out; false (with WSAENOTSOCK) for anything else.
bool ToDescriptor(SOCKET s, int& fd) {
    if (s == INVALID_SOCKET || s <= 2 || s > SOCKET(INT_MAX)) {
        SetLastError(WSAENOTSOCK);
        return false;
    }
    fd = int(s);
    return true;
}

bool Usable(SOCKET s, int& fd) { return Started() && ToDescriptor(s, fd); }

// Storage behind the hostent of the calling thread's last look-up.
// The calling thread's answer of its last look-up. Fixed arrays: a thread-local with a destructor
// would keep the module loaded until the thread ends. Winsock's own entry holds 35 addresses too.
constexpr int kMaxHostAddresses = 35;

struct HostEntry {
    hostent entry;
    char name[NI_MAXHOST];
    uint32_t addresses[kMaxHostAddresses];
    int addressCount;
    char* addressList[kMaxHostAddresses + 1];
    char* noAliases[1];

    bool SetName(const char* text) {
        const size_t n = std::strlen(text);
        if (n >= sizeof name) return false;
        std::memcpy(name, text, n + 1);
        addressCount = 0;
        return true;
    }
    void AddAddress(uint32_t a) {
        for (int i = 0; i < addressCount; ++i)
            if (addresses[i] == a) return;
        if (addressCount < kMaxHostAddresses) addresses[addressCount++] = a;
    }
    hostent* Publish() {
        for (int i = 0; i < addressCount; ++i) addressList[i] = reinterpret_cast<char*>(&addresses[i]);
        addressList[addressCount] = nullptr;
        noAliases[0] = nullptr;
        entry.h_name = name;
        entry.h_aliases = noAliases;
        entry.h_addrtype = int16_t(winsock::kAfInet);
        entry.h_length = 4;
        entry.h_addr_list = addressList;
        return &entry;
    }
};

thread_local HostEntry hostEntry;
static_assert(std::is_trivially_destructible_v<HostEntry>);

DWORD WsaFromResolver(int result) {
    switch (result) {
        case EAI_AGAIN: return WSATRY_AGAIN;
        case EAI_FAIL: return WSANO_RECOVERY;
        case EAI_MEMORY: return WSAENOBUFS;
        default: return WSAHOST_NOT_FOUND;
    }
}

// The Winsock sets as poll entries, one per socket: read and exception interest together.
struct PollPlan {
    std::vector<pollfd> entries;

    bool Add(const fd_set* set, short events) {
        if (!set) return true;
        for (UINT i = 0; i < set->fd_count && i < UINT(winsock::kFdSetSize); ++i) {
            int fd = 0;
            if (!ToDescriptor(set->fd_array[i], fd)) return false;
            pollfd* e = Find(fd);
            if (!e) {
                entries.push_back(pollfd{fd, 0, 0});
                e = &entries.back();
            }
            e->events = short(e->events | events);
        }
        return true;
    }
    pollfd* Find(int fd) {
        for (pollfd& e : entries)
            if (e.fd == fd) return &e;
        return nullptr;
    }
};

// Keeps the sockets of a set that are ready by `ready`; answers how many stayed.
int Narrow(fd_set* set, PollPlan& plan, short ready) {
    if (!set) return 0;
    UINT kept = 0;
    for (UINT i = 0; i < set->fd_count && i < UINT(winsock::kFdSetSize); ++i) {
        const pollfd* e = plan.Find(int(set->fd_array[i]));
        if (e && (e->revents & ready)) set->fd_array[kept++] = set->fd_array[i];
    }
    set->fd_count = kept;
    return int(kept);
}

// 0 once the connection stands; else -1 with errno set to why it failed.
int AwaitConnection(int fd) {
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return -1;
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return -1;
    errno = error;
    return error == 0 ? 0 : -1;
}

int PollTimeout(const timeval* timeout) {
    if (!timeout) return -1;
    const int64_t ms = int64_t(timeout->tv_sec) * 1000 + (int64_t(timeout->tv_usec) + 999) / 1000;
    return ms < 0 ? 0 : ms > INT_MAX ? INT_MAX : int(ms);
}

}  // namespace

int WSAStartup(uint16_t requestedVersion, WSADATA* data) {
    const int major = requestedVersion & 0xFF, minor = requestedVersion >> 8;
    if (major < 1) return int(WSAVERNOTSUPPORTED);
    if (!data) return int(WSAEFAULT);
    std::memset(data, 0, sizeof *data);
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? uint16_t(0x0202) : requestedVersion;
    data->wHighVersion = 0x0202;
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++startups;
    return 0;
}

int WSACleanup() {
    int n = startups.load();
    while (n > 0 && !startups.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0 ? 0 : FailWith(WSANOTINITIALISED);
}

int WSAGetLastError() { return int(GetLastError()); }

void WSASetLastError(int code) { SetLastError(DWORD(code)); }

SOCKET socket(int family, int type, int protocol) {
    if (!Started()) return INVALID_SOCKET;
    if (family != winsock::kAfInet) {
        SetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    const int fd = ::socket(PF_INET, type | SOCK_CLOEXEC, protocol);  // the type values agree
    if (fd < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    const HANDLE h = AdoptDescriptor(fd);
    if (!IsValidHandle(h)) {
        SetLastError(WSAEMFILE);
        return INVALID_SOCKET;
    }
    return SOCKET(DescriptorFromHandle(h));
}

int closesocket(SOCKET s) {
    int fd = 0;
    if (!Usable(s, fd)) return SOCKET_ERROR;
    return ::close(fd) == 0 || errno == EINTR ? 0 : FailFromErrno();
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    int fd = 0;
    if (!Usable(s, fd)) return SOCKET_ERROR;
    if (!name || nameLength < int(sizeof(sockaddr_in))) return FailWith(WSAEFAULT);
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != winsock::kAfInet) return FailWith(WSAEAFNOSUPPORT);
    ::sockaddr_in target{};
    target.sin_family = PF_INET;
    target.sin_port = in.sin_port;
    target.sin_addr.s_addr = in.sin_addr.s_addr;
    int r = ::connect(fd, reinterpret_cast<const ::sockaddr*>(&target), sizeof target);
    // An interrupted connect goes on in the background: wait for its outcome.
    if (r != 0 && errno == EINTR) r = AwaitConnection(fd);
    return r == 0 ? 0 : FailFromErrno();
}

int send(SOCKET s, const char* buffer, int length, int) {
    int fd = 0;
    if (!Usable(s, fd)) return SOCKET_ERROR;
    if (length < 0 || (length > 0 && !buffer)) return FailWith(WSAEFAULT);
    ssize_t r;
    do r = ::send(fd, buffer, size_t(length), MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    return r < 0 ? FailFromErrno() : int(r);
}

int recv(SOCKET s, char* buffer, int length, int) {
    int fd = 0;
    if (!Usable(s, fd)) return SOCKET_ERROR;
    if (length < 0 || (length > 0 && !buffer)) return FailWith(WSAEFAULT);
    ssize_t r;
    do r = ::recv(fd, buffer, size_t(length), 0);
    while (r < 0 && errno == EINTR);
    return r < 0 ? FailFromErrno() : int(r);
}

int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
    if (!Started()) return SOCKET_ERROR;
    if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) return FailWith(WSAEINVAL);
    // A reset or closed connection counts as readable and writable: the next call reports it.
    constexpr short kReadable = POLLIN | POLLHUP | POLLERR;
    constexpr short kWritable = POLLOUT | POLLHUP | POLLERR;
    PollPlan plan;
    if (!plan.Add(readSet, POLLIN) || !plan.Add(writeSet, POLLOUT) || !plan.Add(exceptSet, POLLPRI))
        return SOCKET_ERROR;
    if (plan.entries.empty()) return FailWith(WSAEINVAL);  // Winsock refuses to wait on nothing
    int r;
    do r = ::poll(plan.entries.data(), nfds_t(plan.entries.size()), PollTimeout(timeout));
    while (r < 0 && errno == EINTR);
    if (r < 0) return FailFromErrno();
    for (const pollfd& e : plan.entries)
        if (e.revents & POLLNVAL) return FailWith(WSAENOTSOCK);
    return Narrow(readSet, plan, kReadable) + Narrow(writeSet, plan, kWritable) + Narrow(exceptSet, plan, POLLPRI);
}

int ioctlsocket(SOCKET s, LONG command, uint32_t* argument) {
    int fd = 0;
    if (!Usable(s, fd)) return SOCKET_ERROR;
    if (command != winsock::kFionbio) return FailWith(WSAEINVAL);
    if (!argument) return FailWith(WSAEFAULT);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return FailFromErrno();
    const int wanted = *argument ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ::fcntl(fd, F_SETFL, wanted) == 0 ? 0 : FailFromErrno();
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    int fd = 0;
    if (!Usable(s, fd)) return SOCKET_ERROR;
    if (level != winsock::kSolSocket || (name != winsock::kSoSndBuf && name != winsock::kSoError))
        return FailWith(WSAENOPROTOOPT);
    if (!value || !length || *length < int(sizeof(int))) return FailWith(WSAEFAULT);
    int result = 0;
    socklen_t n = sizeof result;
    if (::getsockopt(fd, SOL_SOCKET, name == winsock::kSoError ? SO_ERROR : SO_SNDBUF, &result, &n) != 0)
        return FailFromErrno();
    if (name == winsock::kSoError && result != 0) result = int(WsaFromErrno(result));
    std::memcpy(value, &result, sizeof result);
    *length = int(sizeof result);
    return 0;
}

hostent* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    if (!name) {
        SetLastError(WSAEFAULT);
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = PF_INET;
    hints.ai_socktype = int(::SOCK_STREAM);
    HostEntry& h = hostEntry;
    if (!h.SetName(name)) {  // longer than any name a resolver answers for
        SetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    addrinfo* found = nullptr;
    const int r = ::getaddrinfo(name, nullptr, &hints, &found);
    if (r != 0) {
        SetLastError(WsaFromResolver(r));
        return nullptr;
    }
    for (const addrinfo* a = found; a; a = a->ai_next)
        h.AddAddress(reinterpret_cast<const ::sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return h.Publish();
}

hostent* gethostbyaddr(const char* address, int length, int type) {
    if (!Started()) return nullptr;
    if (!address || length < 4) {
        SetLastError(WSAEFAULT);
        return nullptr;
    }
    if (type != winsock::kAfInet || length != 4) {
        SetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    ::sockaddr_in in{};
    in.sin_family = PF_INET;
    std::memcpy(&in.sin_addr.s_addr, address, 4);
    char name[NI_MAXHOST];
    const int r = ::getnameinfo(reinterpret_cast<const ::sockaddr*>(&in), sizeof in, name, sizeof name, nullptr, 0,
                                NI_NAMEREQD);
    if (r != 0) {
        SetLastError(WsaFromResolver(r));
        return nullptr;
    }
    HostEntry& h = hostEntry;
    h.SetName(name);  // getnameinfo's answer fits
    h.AddAddress(in.sin_addr.s_addr);
    return h.Publish();
}

uint32_t inet_addr(const char* text) {
    if (!text || !*text) return winsock::kInaddrNone;
    // inet_aton stops at white space and takes the rest for a comment; Winsock does not.
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) <= ' ') return winsock::kInaddrNone;
    ::in_addr a{};
    return ::inet_aton(text, &a) ? a.s_addr : winsock::kInaddrNone;
}

}  // namespace platform
