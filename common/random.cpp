// The published MT19937 generation and tempering, and the clock seed of the process generator.
#include "common/random.h"

#include <algorithm>
#include <bit>

#include "common/process_cleanup.h"
#include "platform/clock.h"

namespace {

XRandom* processRandom = nullptr;

uint32_t Square(uint32_t v) { return v * v; }

// Parts of the time squared and summed, stirred with the performance counter, plus the
// tick count; all modulo 2^32.
uint32_t ClockSeed() {
    platform::SYSTEMTIME t{};
    platform::GetSystemTime(&t);
    uint32_t s = Square(t.wMilliseconds) + Square(t.wSecond) + Square(t.wMinute) + Square(t.wHour) + Square(t.wYear);
    int64_t counter = 0;
    if (platform::QueryPerformanceCounter(&counter))
        s = s * uint32_t(uint64_t(counter)) + uint32_t(uint64_t(counter) >> 32);
    return platform::GetTickCount() + s;
}

}  // namespace

XRandom::XRandom() {
    platform::InitializeCriticalSection(&lock);
    Seed(ClockSeed());
}

XRandom::~XRandom() { platform::DeleteCriticalSection(&lock); }

void XRandom::Seed(uint32_t seed) {
    XLockGuard guard(&lock);
    state[0] = seed;
    for (uint32_t i = 1; i < uint32_t(kStateWords); ++i)
        state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    index = kStateWords;
}

uint32_t XRandom::NextMT() {
    if (index >= kStateWords) {
        for (int32_t k = 0; k < kStateWords; ++k) {
            uint32_t y = (state[k] & 0x80000000u) | (state[(k + 1) % kStateWords] & 0x7FFFFFFFu);
            state[k] = state[(k + 397) % kStateWords] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0);
        }
        index = 0;
    }
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t XRandom::ScaleBelow(uint32_t r, uint32_t n) {
    // The exponent of 1.0 with r as the top of the mantissa: exactly 1 + r / 2^32.
    double d = std::bit_cast<double>((uint64_t(0x3FF) << 52) | (uint64_t(r) << 20));
    auto v = uint32_t((d - 1.0) * double(n));
    return std::min(v, n - 1);
}

uint32_t XRandom::Below(uint32_t n) {
    XLockGuard guard(&lock);
    uint32_t r = NextMT();
    return n == 0 ? r : ScaleBelow(r, n);
}

void InitRandomGenerator() {
    if (!processRandom) processRandom = new XRandom;
    RegisterProcessCleanup(DestroyRandomGenerator);
}

void DestroyRandomGenerator() {
    delete processRandom;
    processRandom = nullptr;
}

XRandom& ProcessRandom() { return *processRandom; }
