// The host's three log handles, byte for byte as the host lays them out; the log writes to them.
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

#pragma pack(push, 1)
struct HostLogContext {
    platform::HANDLE errorLog;
    platform::HANDLE infoLog;
    platform::HANDLE traceLog;
};
#pragma pack(pop)

static_assert(sizeof(HostLogContext) == 24);
static_assert(offsetof(HostLogContext, errorLog) == 0x00);
static_assert(offsetof(HostLogContext, infoLog) == 0x08);
static_assert(offsetof(HostLogContext, traceLog) == 0x10);
