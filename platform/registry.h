// Registry calls with the Win32 contract, over the per-user store file (platform/registry_store.h).
#pragma once

#include <cstdint>

#include "platform/registry_value_types.h"
#include "platform/win32_types.h"

namespace platform {

struct RegistryKey;
using HKEY = RegistryKey*;
using REGSAM = DWORD;

// The one predefined root: the current user's keys. It is never closed.
extern RegistryKey currentUserRootKey;
inline HKEY const HKEY_CURRENT_USER = &currentUserRootKey;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The functions answer ERROR_SUCCESS or a Win32 error code; they leave the last error alone.

// Opens subKey below key, creating it and every missing key above it. Names compare
// case-insensitively. A subKey starting with "\" or holding an empty part gives
// ERROR_BAD_PATHNAME; a line break or a lone surrogate, which the store cannot hold,
// ERROR_INVALID_PARAMETER.
LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, const char16_t* keyClass, DWORD options,
                     REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition);

// Without data, reports the value's size. A buffer smaller than the value gives ERROR_MORE_DATA
// with the size needed. A null or empty name is the key's default value. Needs KEY_QUERY_VALUE.
LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, uint8_t* data,
                      DWORD* size);

// Stores size bytes as they are (a text value's size should count its NUL). Needs KEY_SET_VALUE.
LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const uint8_t* data,
                    DWORD size);

LONG RegCloseKey(HKEY key);

}  // namespace platform
