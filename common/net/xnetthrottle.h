// XNetThrottle: the hook every socket calls around its sends and receives.
#pragma once

#include <cstdint>

// The default instance does nothing: no delay, and no transfer is ever ended.
class XNetThrottle {
public:
    // After each successful send call.
    virtual void OnSent(uint32_t bytes);
    // After each receive call that returned data.
    virtual void OnReceived(uint32_t bytes);
    // Before each send attempt and each receive poll; false ends the transfer.
    virtual bool Wait(uint32_t ms);
};

// Lives from load to unload without a constructor run; holds no state, so any thread may use it.
XNetThrottle* DefaultNetThrottle();
