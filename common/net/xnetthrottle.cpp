// The default network hook: sleeps only when asked to, never ends a transfer.
#include "common/net/xnetthrottle.h"

#include "platform/clock.h"

namespace {

constinit XNetThrottle defaultThrottle;

}  // namespace

void XNetThrottle::OnSent(uint32_t) {}

void XNetThrottle::OnReceived(uint32_t) {}

bool XNetThrottle::Wait(uint32_t ms) {
    if (ms != 0) platform::Sleep(ms);
    return true;
}

XNetThrottle* DefaultNetThrottle() { return &defaultThrottle; }
