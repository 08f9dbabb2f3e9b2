// Mutex and critical section with the Win32 call shapes.
#pragma once

#include <mutex>

#include "platform/win32_types.h"

namespace platform {

// An unnamed mutex object (no other process can open it). Answers null on failure.
HANDLE CreateMutexW(void* securityAttributes, BOOL initialOwner, const char16_t* name);
// Mutex handles are released with CloseMutex (they are not descriptors).
BOOL CloseMutex(HANDLE mutex);
DWORD WaitForSingleObject(HANDLE mutex, DWORD milliseconds);
BOOL ReleaseMutex(HANDLE mutex);

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

#ifdef _WIN32
// Room for the system's own critical section.
struct CRITICAL_SECTION {
    alignas(void*) unsigned char storage[40];
};
#else
struct CRITICAL_SECTION {
    std::recursive_mutex mutex;
};
#endif

// One-time initialisation: the callback runs once per object, also when several threads ask at
// the same time, and none of them returns before it has; a callback that answers false leaves the
// object to try again at the next call. Zero-initialised means not yet run. It keeps no
// thread-local or per-thread state (the Win32 one is the system's own).
struct INIT_ONCE {
    void* state;
};
using InitOnceCallback = BOOL (*)(INIT_ONCE* once, void* parameter, void** context);
BOOL InitOnceExecuteOnce(INIT_ONCE* once, InitOnceCallback callback, void* parameter, void** context);

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);

}  // namespace platform
