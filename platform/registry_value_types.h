// Registry value types, shared by the registry calls and the store file that holds the values.
#pragma once

#include "platform/win32_types.h"

namespace platform {

constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

}  // namespace platform
