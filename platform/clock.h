// Time services: tick count, sleep, system time and the performance counter.
#pragma once

#include <cstdint>

#include "platform/win32_types.h"

namespace platform {

struct SYSTEMTIME {
    uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 like the Win32 call.
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
// UTC.
void GetSystemTime(SYSTEMTIME* out);
BOOL QueryPerformanceCounter(int64_t* count);
BOOL QueryPerformanceFrequency(int64_t* frequency);

}  // namespace platform
