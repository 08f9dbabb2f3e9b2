// Handles, writes, mutexes and clocks of the platform layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/handle_io.h"
#include "platform/last_error.h"
#include "platform/sync.h"

namespace {

using namespace platform;

// The check runs in a forked child because it closes standard input, which the test process itself
// has to keep. Results come back through the exit status, since a failed expectation inside the
// child would not reach the parent's report.
TEST(Handles, AdoptedDescriptorsStayClearOfTheStandardStreams) {
    // In a child, with standard input closed as CI runs us: a new descriptor 0 must move up.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(0);
        int fd = ::open("/dev/null", O_RDONLY);
        HANDLE h = AdoptDescriptor(fd);
        // POSIX open takes the lowest free number, so fd == 0 confirms that the setup worked. The
        // last term requires descriptor 0 to be closed again after the move, not left as a
        // duplicate.
        int ok = fd == 0 && IsValidHandle(h) && DescriptorFromHandle(h) > 2 && fcntl(0, F_GETFD) == -1;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(IsValidHandle(nullptr));
    EXPECT_FALSE(IsValidHandle(InvalidHandle()));
}

TEST(Handles, WriteFileDeliversEverythingThroughAPipe) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string payload(1 << 20, 'x');  // larger than a pipe buffer: partial writes happen
    // The factor 7 is odd, so each run of 256 bytes holds all byte values once. A lost or swapped
    // piece shifts the pattern, which a constant fill would hide.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = char(i * 7);
    std::string received;
    // The reader has to run before the write starts, because a blocking write of 1 MiB would
    // otherwise stall once the pipe is full.
    std::thread reader([&] {
        char buffer[8192];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0) received.append(buffer, size_t(n));
    });
    DWORD written = 0;
    EXPECT_EQ(WriteFile(HandleFromDescriptor(fds[1]), payload.data(), DWORD(payload.size()), &written, nullptr), 1);
    EXPECT_EQ(written, payload.size());
    ::close(fds[1]);
    // The read loop ends only at end of file, so the join would hang if the write end were still
    // open.
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, payload);
}

TEST(Handles, FailuresSetTheLastError) {
    // A start value of 99 makes it visible that the failed call resets the count to 0.
    DWORD written = 99;
    SetLastError(0);
    EXPECT_EQ(WriteFile(nullptr, "x", 1, &written, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(written, 0u);
    int fd = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(WriteFile(HandleFromDescriptor(fd), "x", 1, &written, nullptr), 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);  // open, but not for writing: Windows says access denied
    EXPECT_EQ(CloseHandle(HandleFromDescriptor(fd)), 1);
    EXPECT_EQ(CloseHandle(InvalidHandle()), 0);
    // The slot is per thread.
    SetLastError(5);
    std::thread([] { EXPECT_EQ(GetLastError(), 0u); }).join();
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(Sync, MutexIsReentrantAndExclusive) {
    HANDLE m = CreateMutexW(nullptr, 0, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, INFINITE_WAIT), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // the owner may enter again
    // The wait needs another thread, because the owner would simply enter a third time.
    std::thread([m] { EXPECT_EQ(WaitForSingleObject(m, 20), WAIT_TIMEOUT); }).join();
    // Two successful waits need two releases; after just one, the next thread would still time
    // out.
    EXPECT_EQ(ReleaseMutex(m), 1);
    EXPECT_EQ(ReleaseMutex(m), 1);
    std::thread([m] {
        EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_OBJECT_0);
        ReleaseMutex(m);
    }).join();
    EXPECT_EQ(CloseMutex(m), 1);
    EXPECT_EQ(CreateMutexW(nullptr, 0, u"named"), nullptr);
}

TEST(Clock, TicksAdvanceAndSystemTimeIsPlausible) {
    DWORD before = GetTickCount();
    int64_t c0 = 0, c1 = 0, frequency = 0;
    QueryPerformanceCounter(&c0);
    Sleep(30);
    QueryPerformanceCounter(&c1);
    QueryPerformanceFrequency(&frequency);
    DWORD elapsed = GetTickCount() - before;  // unsigned difference survives a wrap
    // One millisecond below the sleep leaves room for the rounding of whole ticks. The upper bound
    // is wide so that a busy machine does not fail the test.
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 5000u);
    // Multiplying before dividing keeps the milliseconds; dividing first would turn 30 ms into 0
    // seconds.
    EXPECT_GE((c1 - c0) * 1000 / frequency, 29);
    SYSTEMTIME t{};
    GetSystemTime(&t);
    EXPECT_GE(t.wYear, 2024);
    EXPECT_TRUE(t.wMonth >= 1 && t.wMonth <= 12);
    EXPECT_TRUE(t.wDay >= 1 && t.wDay <= 31);
    EXPECT_LT(t.wMilliseconds, 1000);
}

}  // namespace
