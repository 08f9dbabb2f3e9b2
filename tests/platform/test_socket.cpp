// The Winsock stand-in: start-up counting, the shared error slot, address parsing, look-ups,
// WSA codes for misuse, and sockets kept clear of the standard streams.
#include "platform/socket.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/last_error.h"

namespace {

using namespace platform;

// 127.0.0.1 and friends in network byte order, as the bytes appear on the wire.
uint32_t Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t v;
    // Copying the bytes as they stand keeps them in memory order on any host, so the result
    // compares directly with s_addr and inet_addr. On a little-endian machine Address(127, 0, 0,
    // 1) is the number 0x0100007F.
    std::memcpy(&v, bytes, 4);
    return v;
}

TEST(Winsock, StartUpIsCountedAndGuardsEveryCall) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    // Asking for 3.3 succeeds but is answered with 2.2. It counts as a second start-up, on top of
    // the first one here and the module's own.
    ASSERT_EQ(WSAStartup(0x0303, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202) << "the highest version offered";
    // A refused start-up adds nothing to the count, so the next two clean-ups balance the two that
    // succeeded.
    EXPECT_EQ(WSAStartup(0x0000, &data), int(WSAVERNOTSUPPORTED));
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    // Down to the module's own start-up: one more clean-up ends Winsock until the next start-up.
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), int(WSANOTINITIALISED));
    EXPECT_EQ(gethostbyname("localhost"), nullptr);
    // With the count already at zero a clean-up fails instead of taking it lower.
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    // Puts the module's own start-up back, because later tests in the same process call the socket
    // functions without starting Winsock themselves.
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
}

TEST(Winsock, ErrorsShareTheLastErrorSlot) {
    WSASetLastError(int(WSAETIMEDOUT));
    EXPECT_EQ(GetLastError(), WSAETIMEDOUT);
    SetLastError(WSAECONNRESET);
    EXPECT_EQ(WSAGetLastError(), int(WSAECONNRESET));
}

TEST(Winsock, DottedAddresses) {
    struct Case {
        const char* text;
        uint32_t address;
    } cases[] = {
        {"127.0.0.1", Address(127, 0, 0, 1)},  {"127.1", Address(127, 0, 0, 1)},
        {"0x7f.1", Address(127, 0, 0, 1)},     {"10.1.2", Address(10, 1, 0, 2)},
        {"192.168.1.20", Address(192, 168, 1, 20)},
        {"", INADDR_NONE},                     {"1.2.3.4.5", INADDR_NONE},
        {"300.1.1.1", INADDR_NONE},            {"a.b.c.d", INADDR_NONE},
        {"127.0.0.1 trailing", INADDR_NONE},   {" 127.0.0.1", INADDR_NONE},
    };
    // The last part fills all the bytes that remain: in "10.1.2" the 2 covers two bytes and gives
    // 10.1.0.2. The text is streamed so that a failure names its row.
    for (const Case& c : cases) EXPECT_EQ(inet_addr(c.text), c.address) << c.text;
    EXPECT_EQ(htons(0x1F90), 0x901F);
}

TEST(Winsock, LookUpsGiveIPv4Entries) {
    for (const char* name : {"localhost", "127.0.0.1"}) {
        const hostent* h = gethostbyname(name);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_EQ(h->h_addrtype, AF_INET);
        // Asserted before the copy below, which reads exactly four bytes.
        ASSERT_EQ(h->h_length, 4);
        ASSERT_NE(h->h_addr_list[0], nullptr);
        uint32_t first;
        std::memcpy(&first, h->h_addr_list[0], 4);
        EXPECT_EQ(first, Address(127, 0, 0, 1)) << name;
    }
    const uint32_t loopback = Address(127, 0, 0, 1);
    const hostent* h = gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, AF_INET);
    ASSERT_NE(h, nullptr);
    // The name a reverse look-up finds depends on the machine, so it only has to be non-empty.
    EXPECT_NE(std::strlen(h->h_name), 0u);
    EXPECT_EQ(gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, 23), nullptr);
    EXPECT_EQ(WSAGetLastError(), int(WSAEAFNOSUPPORT));
}

TEST(Winsock, MisuseGivesWsaCodes) {
    char byte = 0;
    // 0 and 1 normally are open descriptors, the standard streams, yet they must be refused like
    // INVALID_SOCKET and not read or closed.
    for (SOCKET bad : {SOCKET(0), SOCKET(1), INVALID_SOCKET}) {
        EXPECT_EQ(recv(bad, &byte, 1, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), int(WSAENOTSOCK));
        EXPECT_EQ(closesocket(bad), SOCKET_ERROR);
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(s, INVALID_SOCKET);
    // The handle is valid but has no peer, so the code differs from the WSAENOTSOCK above.
    EXPECT_EQ(recv(s, &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAENOTCONN));
    EXPECT_EQ(send(s, &byte, 1, 0), SOCKET_ERROR);
    uint32_t on = 1;
    EXPECT_EQ(ioctlsocket(s, 0x4004667F, &on), SOCKET_ERROR);  // FIONREAD is not offered
    EXPECT_EQ(WSAGetLastError(), int(WSAEINVAL));
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    // The length goes in as the room in the buffer, so it has to be set before the call.
    int size = 0, length = sizeof size;
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&size), &length), 0);
    EXPECT_GT(size, 0);
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, 0x1002, reinterpret_cast<char*>(&size), &length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAENOPROTOOPT));
    platform::fd_set none;
    FdZero(&none);
    // With a zero timeout a call that did wait would return at once, not hang the test.
    platform::timeval zero{0, 0};
    EXPECT_EQ(platform::select(0, &none, nullptr, nullptr, &zero), SOCKET_ERROR) << "Winsock refuses to wait on nothing";
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(1);
    target.sin_addr.s_addr = Address(127, 0, 0, 1);
    // The address is complete and only the length, 4, is too short for a sockaddr_in, so WSAEFAULT
    // can come from nothing else.
    EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&target), 4), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAEFAULT));
    EXPECT_EQ(closesocket(s), 0);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), int(WSAENOTSOCK));
}

TEST(Winsock, SocketsStayClearOfTheStandardStreams) {
    // A child process does the closing, so the test program keeps its own standard input.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(0);
        // The system hands out the lowest free descriptor, so with 0 closed a plain socket call
        // would return 0.
        const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        // _exit skips the exit handlers and stream buffers inherited from the parent. The verdict
        // travels as the exit status.
        _exit(s != INVALID_SOCKET && s > 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
