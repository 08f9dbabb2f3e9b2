// XRandom: the process-wide MT19937 generator, seeded from the clock at load, one draw at a
// time under its lock.
#pragma once

#include <cstdint>

#include "platform/sync.h"

// Holds a critical section for one scope; leaves it also when the scope is left by an exception.
class XLockGuard {
public:
    explicit XLockGuard(platform::CRITICAL_SECTION* lock) : lock(lock), entered(true) {
        platform::EnterCriticalSection(lock);
    }
    ~XLockGuard() {
        if (entered) platform::LeaveCriticalSection(lock);
    }
    XLockGuard(const XLockGuard&) = delete;
    XLockGuard& operator=(const XLockGuard&) = delete;

private:
    platform::CRITICAL_SECTION* lock;
    bool entered;
};

class XRandom {
public:
    static constexpr int32_t kStateWords = 624;

    // Seeded from the system time, the performance counter and the tick count.
    XRandom();
    ~XRandom();
    XRandom(const XRandom&) = delete;
    XRandom& operator=(const XRandom&) = delete;

    // Restarts the sequence as MT19937's init_genrand does; tests use it for known outputs.
    void Seed(uint32_t seed);
    // 0 to n - 1 (the raw 32-bit output for n 0), under the lock.
    uint32_t Below(uint32_t n);
    // The next tempered output; the caller holds the lock.
    uint32_t NextMT();
    // The draw r scaled below n through a double in [1, 2), never n itself.
    static uint32_t ScaleBelow(uint32_t r, uint32_t n);

private:
    platform::CRITICAL_SECTION lock;
    uint32_t state[kStateWords];
    int32_t index;
};

// The load-time object: built by InitRandomGenerator, which registers DestroyRandomGenerator.
void InitRandomGenerator();
void DestroyRandomGenerator();
// Valid between the two.
XRandom& ProcessRandom();
