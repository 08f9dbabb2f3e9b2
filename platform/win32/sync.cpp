// Win32 implementation of the mutex and critical-section calls.
#include "platform/sync.h"

#include <new>

#include "platform/win32/windows_api.h"

namespace platform {

// Passes mutex, one-time initialisation and critical-section calls on to Win32. A mutex is a
// kernel handle, but a critical section lives inside the platform record's storage bytes, reached
// through Native, so that record must be at least as large and as strictly aligned as the native
// one. It has to be initialised before the first Enter, left by the thread that entered it, and
// deleted last.
static_assert(sizeof(CRITICAL_SECTION) >= sizeof(::CRITICAL_SECTION));
static_assert(alignof(CRITICAL_SECTION) >= alignof(::CRITICAL_SECTION));

namespace {

::CRITICAL_SECTION* Native(CRITICAL_SECTION* cs) { return reinterpret_cast<::CRITICAL_SECTION*>(cs->storage); }

}  // namespace

// With a name already in use, Win32 opens the existing mutex and ignores initialOwner.
HANDLE CreateMutexW(void* securityAttributes, BOOL initialOwner, const char16_t* name) {
    return ::CreateMutexW(static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), initialOwner,
                          reinterpret_cast<LPCWSTR>(name));
}

BOOL CloseMutex(HANDLE mutex) { return ::CloseHandle(mutex); }

DWORD WaitForSingleObject(HANDLE mutex, DWORD milliseconds) { return ::WaitForSingleObject(mutex, milliseconds); }

BOOL ReleaseMutex(HANDLE mutex) { return ::ReleaseMutex(mutex); }

// Here the whole record is cast, so the sizes must be equal.
static_assert(sizeof(INIT_ONCE) == sizeof(::INIT_ONCE));

BOOL InitOnceExecuteOnce(INIT_ONCE* once, InitOnceCallback callback, void* parameter, void** context) {
    // The same shape as PINIT_ONCE_FN: x64 has one calling convention.
    return ::InitOnceExecuteOnce(reinterpret_cast<::INIT_ONCE*>(once), reinterpret_cast<PINIT_ONCE_FN>(callback),
                                 parameter, context);
}

void InitializeCriticalSection(CRITICAL_SECTION* cs) { ::InitializeCriticalSection(Native(cs)); }
void EnterCriticalSection(CRITICAL_SECTION* cs) { ::EnterCriticalSection(Native(cs)); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { ::LeaveCriticalSection(Native(cs)); }
void DeleteCriticalSection(CRITICAL_SECTION* cs) { ::DeleteCriticalSection(Native(cs)); }

}  // namespace platform
