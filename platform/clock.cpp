// Clock calls on CLOCK_MONOTONIC and CLOCK_REALTIME.
#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace platform {
namespace {

// Answers the time calls from two POSIX clocks. The tick count and the performance counter share
// one monotonic nanosecond reading, which does not jump when the wall clock is set, while the
// system time is the real-time clock broken down as UTC.
int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

DWORD GetTickCount() { return DWORD(uint64_t(MonotonicNanoseconds() / 1000000)); }

void Sleep(DWORD milliseconds) {
    timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000};
    // nanosleep leaves the unslept time in ts, so a signal only splits the wait and the loop
    // sleeps the remainder.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void GetSystemTime(SYSTEMTIME* out) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm t{};
    gmtime_r(&ts.tv_sec, &t);
    out->wYear = uint16_t(t.tm_year + 1900);
    out->wMonth = uint16_t(t.tm_mon + 1);
    out->wDayOfWeek = uint16_t(t.tm_wday);
    out->wDay = uint16_t(t.tm_mday);
    out->wHour = uint16_t(t.tm_hour);
    out->wMinute = uint16_t(t.tm_min);
    out->wSecond = uint16_t(t.tm_sec);
    out->wMilliseconds = uint16_t(ts.tv_nsec / 1000000);
}

BOOL QueryPerformanceCounter(int64_t* count) {
    *count = MonotonicNanoseconds();
    return 1;
}

// Must match the unit of QueryPerformanceCounter: one count is one nanosecond.
BOOL QueryPerformanceFrequency(int64_t* frequency) {
    *frequency = 1000000000;
    return 1;
}

}  // namespace platform
