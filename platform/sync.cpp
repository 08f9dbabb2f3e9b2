// Mutexes are recursive timed mutexes, as Win32 mutexes may be re-entered by their owner.
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <new>

#include "platform/last_error.h"

namespace platform {
namespace {

// Hands out heap-allocated recursive timed mutexes as opaque handles: creation returns the
// object's pointer, waiting locks through it and closing deletes it. Each successful wait needs
// its own release by the same thread, and the mutex must be unlocked before it is closed. One-time
// initialisation and critical sections use no handles; they work on storage the caller supplies.
struct MutexObject {
    std::recursive_timed_mutex mutex;
};

MutexObject* FromHandle(HANDLE h) { return static_cast<MutexObject*>(h); }

}  // namespace

HANDLE CreateMutexW(void*, BOOL initialOwner, const char16_t* name) {
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto* m = new (std::nothrow) MutexObject;
    if (!m) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The creator then already holds one level and owes a ReleaseMutex without having waited.
    if (initialOwner) m->mutex.lock();
    return m;
}

BOOL CloseMutex(HANDLE mutex) {
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    delete FromHandle(mutex);
    return 1;
}

DWORD WaitForSingleObject(HANDLE mutex, DWORD milliseconds) {
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    MutexObject* m = FromHandle(mutex);
    if (milliseconds == INFINITE_WAIT) {
        m->mutex.lock();
        return WAIT_OBJECT_0;
    }
    // A time of 0 tries the lock without blocking.
    return m->mutex.try_lock_for(std::chrono::milliseconds(milliseconds)) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL ReleaseMutex(HANDLE mutex) {
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    FromHandle(mutex)->mutex.unlock();
    return 1;
}

BOOL InitOnceExecuteOnce(INIT_ONCE* once, InitOnceCallback callback, void* parameter, void** context) {
    std::atomic_ref<void*> state(once->state);
    // Pairs with the release store below, so a thread that leaves here sees everything the
    // callback wrote.
    if (state.load(std::memory_order_acquire)) return 1;
    // One lock for every object: initialisations are few and short. Recursive, so that one
    // initialisation may run another.
    static std::recursive_mutex running;
    std::lock_guard<std::recursive_mutex> hold(running);
    // Another thread may have finished while this one waited for the lock, which already gives the
    // ordering.
    if (state.load(std::memory_order_relaxed)) return 1;
    // The state stays null on failure, so the next caller, or one already waiting on the lock,
    // runs its callback.
    if (!callback(once, parameter, context)) return 0;
    state.store(once, std::memory_order_release);  // any value but null
    return 1;
}

void InitializeCriticalSection(CRITICAL_SECTION*) {}
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.lock(); }
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->mutex.unlock(); }
void DeleteCriticalSection(CRITICAL_SECTION*) {}

}  // namespace platform
