// The module's error log as the host reads it back: the module writes into a scratch file the
// host owns, and the host shows the lines as UTF-8 and copies their bytes, as they are (UTF-16LE),
// into the user's error log when one is named.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32_types.h"

class ModuleErrors {
public:
    ModuleErrors() = default;
    ~ModuleErrors();
    ModuleErrors(const ModuleErrors&) = delete;
    ModuleErrors& operator=(const ModuleErrors&) = delete;

    // userLog is the user's error log or null; it stays the caller's to close.
    bool Open(platform::HANDLE userLog, std::string& error);
    // The handle to give the module as its error log.
    platform::HANDLE Handle() const { return scratch; }
    // The lines the module wrote since the last call, in UTF-8 without their CR LF.
    std::vector<std::string> Take();

private:
    platform::HANDLE scratch = nullptr;
    platform::HANDLE userLog = nullptr;
    uint64_t consumed = 0;
};
