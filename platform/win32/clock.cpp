// Win32 implementation of the clock calls.
#include "platform/clock.h"

#include "platform/win32/windows_api.h"

namespace platform {

// Forwards the clock calls to the system. GetSystemTime lets it write straight into the caller's
// struct, so both declarations must share one layout.
static_assert(sizeof(SYSTEMTIME) == sizeof(::SYSTEMTIME));

DWORD GetTickCount() { return DWORD(::GetTickCount()); }
void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }
void GetSystemTime(SYSTEMTIME* out) { ::GetSystemTime(reinterpret_cast<::SYSTEMTIME*>(out)); }

// The pointer must not be null: it is written even when the call fails.
BOOL QueryPerformanceCounter(int64_t* count) {
    LARGE_INTEGER v{};
    BOOL ok = ::QueryPerformanceCounter(&v);
    *count = v.QuadPart;
    return ok;
}

BOOL QueryPerformanceFrequency(int64_t* frequency) {
    LARGE_INTEGER v{};
    BOOL ok = ::QueryPerformanceFrequency(&v);
    *frequency = v.QuadPart;
    return ok;
}

}  // namespace platform
