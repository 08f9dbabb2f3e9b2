// Win32 implementation of the registry calls: the current user's own registry.
#include "platform/registry.h"

#include "platform/win32/windows_api.h"

namespace platform {

// Never dereferenced: a platform key is the system's HKEY under another type, except for this
// stand-in of the predefined root.
struct RegistryKey {};
RegistryKey currentUserRootKey;

}  // namespace platform

namespace {

// Outside the platform namespace, where the SDK's HKEY_CURRENT_USER means the SDK's own HKEY.
HKEY Native(platform::HKEY key) {
    if (key == &platform::currentUserRootKey) return HKEY_CURRENT_USER;
    return reinterpret_cast<HKEY>(key);
}

}  // namespace

namespace platform {

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, const char16_t* keyClass, DWORD options,
                     REGSAM access, void* securityAttributes, HKEY* result, DWORD* disposition) {
    if (!result) return ERROR_INVALID_PARAMETER;
    ::HKEY opened = nullptr;
    ::DWORD how = 0;
    LONG code = ::RegCreateKeyExW(Native(key), reinterpret_cast<LPCWSTR>(subKey), reserved,
                                  const_cast<LPWSTR>(reinterpret_cast<LPCWSTR>(keyClass)), options, access,
                                  static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), &opened, &how);
    *result = code == ERROR_SUCCESS ? reinterpret_cast<HKEY>(opened) : nullptr;
    if (code == ERROR_SUCCESS && disposition) *disposition = how;
    return code;
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, uint8_t* data,
                      DWORD* size) {
    ::DWORD nativeType = 0, nativeSize = size ? *size : 0;
    LONG code = ::RegQueryValueExW(Native(key), reinterpret_cast<LPCWSTR>(valueName),
                                   reinterpret_cast<LPDWORD>(reserved), type ? &nativeType : nullptr, data,
                                   size ? &nativeSize : nullptr);
    if (type && code == ERROR_SUCCESS) *type = nativeType;
    if (size && (code == ERROR_SUCCESS || code == ERROR_MORE_DATA)) *size = nativeSize;
    return code;
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const uint8_t* data,
                    DWORD size) {
    return ::RegSetValueExW(Native(key), reinterpret_cast<LPCWSTR>(valueName), reserved, type, data, size);
}

LONG RegCloseKey(HKEY key) {
    if (key == &currentUserRootKey) return ERROR_SUCCESS;
    return ::RegCloseKey(Native(key));
}

}  // namespace platform
