// Win32 implementation of the mutex and critical-section calls.
#include "platform/sync.h"

#include <new>

#include "platform/win32/windows_api.h"

namespace platform {

static_assert(sizeof(CRITICAL_SECTION) >= sizeof(::CRITICAL_SECTION));
static_assert(alignof(CRITICAL_SECTION) >= alignof(::CRITICAL_SECTION));

namespace {

::CRITICAL_SECTION* Native(CRITICAL_SECTION* cs) { return reinterpret_cast<::CRITICAL_SECTION*>(cs->storage); }

}  // namespace

HANDLE CreateMutexW(void* securityAttributes, BOOL initialOwner, const char16_t* name) {
    return ::CreateMutexW(static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), initialOwner,
                          reinterpret_cast<LPCWSTR>(name));
}

BOOL CloseMutex(HANDLE mutex) { return ::CloseHandle(mutex); }

DWORD WaitForSingleObject(HANDLE mutex, DWORD milliseconds) { return ::WaitForSingleObject(mutex, milliseconds); }

BOOL ReleaseMutex(HANDLE mutex) { return ::ReleaseMutex(mutex); }

void InitializeCriticalSection(CRITICAL_SECTION* cs) { ::InitializeCriticalSection(Native(cs)); }
void EnterCriticalSection(CRITICAL_SECTION* cs) { ::EnterCriticalSection(Native(cs)); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { ::LeaveCriticalSection(Native(cs)); }
void DeleteCriticalSection(CRITICAL_SECTION* cs) { ::DeleteCriticalSection(Native(cs)); }

}  // namespace platform
