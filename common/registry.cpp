// Per-user registry access over the platform's registry calls.
#include "common/registry.h"

#include <cstring>
#include <vector>

#include "common/process_cleanup.h"

namespace {

constexpr char16_t kInternational[] = u"Control Panel\\International";

// Fallbacks of RegOpenOrCreateKey; nothing assigns them, so a null subkey opens nothing.
XString* defaultSubkey = nullptr;
const platform::HKEY defaultRoot = nullptr;

void DestroyRegistryString() {
    delete defaultSubkey;
    defaultSubkey = nullptr;
}

}  // namespace

void InitRegistryString() {
    if (!defaultSubkey) defaultSubkey = new XString;
    RegisterProcessCleanup(DestroyRegistryString);
}

platform::HKEY* RegOpenOrCreateKey(platform::HKEY* out, platform::REGSAM access, platform::HKEY root,
                                   const char16_t* subkey) {
    XString key = subkey ? XString(subkey) : (defaultSubkey ? *defaultSubkey : XString());
    *out = nullptr;
    if (key.IsEmpty()) return out;
    platform::DWORD disposition = 0;
    if (platform::RegCreateKeyExW(root ? root : defaultRoot, key.Data(), 0, u"", platform::REG_OPTION_NON_VOLATILE,
                                  access, nullptr, out, &disposition) != 0)
        *out = nullptr;
    return out;
}

void RegQueryString(void* buffer, platform::DWORD bufferBytes, platform::DWORD expectedType, const char16_t* name,
                    platform::HKEY root, const char16_t* subkey, bool* failed) {
    platform::HKEY key = nullptr;
    RegOpenOrCreateKey(&key, platform::KEY_QUERY_VALUE, root, subkey);
    bool bad = true;
    if (key) {
        platform::DWORD type = 0, size = bufferBytes;
        bool read = platform::RegQueryValueExW(key, name, nullptr, &type, static_cast<uint8_t*>(buffer), &size) == 0;
        bad = !read || !(type == expectedType || (expectedType == platform::REG_SZ && type == platform::REG_EXPAND_SZ));
        platform::RegCloseKey(key);
    }
    if (bad) std::memset(buffer, 0, bufferBytes);
    if (failed) *failed = bad;
}

XString RegReadInternational(const char16_t* name) {
    XString result;
    platform::HKEY key = nullptr;
    RegOpenOrCreateKey(&key, platform::KEY_QUERY_VALUE, platform::HKEY_CURRENT_USER, kInternational);
    if (!key) return result;
    platform::DWORD size = 0;
    bool known = platform::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) == 0;
    platform::RegCloseKey(key);
    if (!known || size == 0) return result;
    // Whole UTF-16 units with one more, zero, after the value: the text ends inside the block
    // also when the value has an odd size or was stored without its NUL.
    std::vector<char16_t> text(size / 2 + 2, u'\0');
    bool failed = true;
    RegQueryString(text.data(), size, platform::REG_SZ, name, platform::HKEY_CURRENT_USER, kInternational, &failed);
    if (!failed) result = text.data();
    return result;
}

platform::DWORD RegReadDwordSetting(const char16_t* subkey, const char16_t* name, platform::DWORD fallback) {
    platform::HKEY key = nullptr;
    RegOpenOrCreateKey(&key, platform::KEY_QUERY_VALUE, platform::HKEY_CURRENT_USER, subkey);
    if (!key) return fallback;
    uint8_t bytes[4] = {};
    platform::DWORD type = 0, size = sizeof bytes;
    bool read = platform::RegQueryValueExW(key, name, nullptr, &type, bytes, &size) == 0 &&
                type == platform::REG_DWORD;
    platform::RegCloseKey(key);
    return read ? platform::DWORD(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24) : fallback;
}
