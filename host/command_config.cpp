// "config": reads or sets one per-user registry value, as the user would in the registry editor.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/session.h"
#include "platform/codepage.h"
#include "platform/registry.h"
#ifndef _WIN32
#include "platform/registry_store.h"
#endif

namespace {

std::u16string FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int n = platform::MultiByteToWideChar(platform::CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    platform::MultiByteToWideChar(platform::CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string ToUtf8(const std::u16string& text) {
    if (text.empty()) return {};
    int n = platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                          nullptr);
    std::string out(size_t(n), '\0');
    platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr,
                                  nullptr);
    return out;
}

#ifdef _WIN32
int Fail(const char* what, platform::LONG code) {
    std::fprintf(stderr, "%s failed with error %ld\n", what, long(code));
    return 1;
}
#else
int Fail(const char* what, platform::LONG code) {
    std::string path = platform::registry_store::StorePath();
    std::fprintf(stderr, "%s failed with error %ld (registry store %s)\n", what, long(code), path.c_str());
    if (code == platform::LONG(platform::ERROR_BADDB)) {
        platform::registry_store::Store store;
        platform::registry_store::ReadStore(store);
        std::fprintf(stderr, "the store has a line it does not understand and is left as it is: %s\n",
                     store.problem.c_str());
    }
    return 1;
}
#endif

// "dword:N" (decimal, or hex after 0x) gives a REG_DWORD; anything else is a REG_SZ text with its NUL.
bool SettingData(const std::string& setting, platform::DWORD& type, std::vector<uint8_t>& data) {
    if (setting.rfind("dword:", 0) != 0) {
        type = platform::REG_SZ;
        for (char16_t u : FromUtf8(setting) + u'\0') data.insert(data.end(), {uint8_t(u & 0xFF), uint8_t(u >> 8)});
        return true;
    }
    const char* digits = setting.c_str() + 6;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(digits, &end, 0);
    if (*digits < '0' || *digits > '9' || *end || errno || v > 0xFFFFFFFFull) return false;
    type = platform::REG_DWORD;
    data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return true;
}

void PrintValue(platform::DWORD type, const std::vector<uint8_t>& data) {
    if (type == platform::REG_DWORD && data.size() == 4) {
        std::printf("dword:%u\n", unsigned(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24));
        return;
    }
    if (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) {
        std::u16string text;
        for (size_t i = 0; i + 1 < data.size() && (data[i] | data[i + 1]); i += 2)
            text.push_back(char16_t(data[i] | data[i + 1] << 8));
        std::printf("%s\n", ToUtf8(text).c_str());
        return;
    }
    std::printf(type == platform::REG_BINARY ? "hex:" : "hex(%x):", unsigned(type));
    for (size_t i = 0; i < data.size(); ++i) std::printf(i ? ",%02x" : "%02x", data[i]);
    std::printf("\n");
}

int Get(const std::u16string& key, const std::u16string& name) {
    platform::HKEY handle = nullptr;
    if (platform::LONG code = platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, key.c_str(), 0, u"", 0,
                                                        platform::KEY_QUERY_VALUE, nullptr, &handle, nullptr))
        return Fail("opening the key", code);
    platform::DWORD type = 0, size = 0;
    platform::LONG code = platform::RegQueryValueExW(handle, name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<uint8_t> data(size);
    if (code == 0) code = platform::RegQueryValueExW(handle, name.c_str(), nullptr, &type, data.data(), &size);
    platform::RegCloseKey(handle);
    if (code == platform::LONG(platform::ERROR_FILE_NOT_FOUND)) {
        std::fprintf(stderr, "no value of that name\n");
        return 1;
    }
    if (code) return Fail("reading the value", code);
    data.resize(size);
    PrintValue(type, data);
    return 0;
}

int Set(const std::u16string& key, const std::u16string& name, const std::string& setting) {
    platform::DWORD type = 0;
    std::vector<uint8_t> data;
    if (!SettingData(setting, type, data)) {
        std::fprintf(stderr, "dword:N takes a number from 0 to 4294967295 (decimal, or hex after 0x)\n");
        return 2;
    }
    platform::HKEY handle = nullptr;
    if (platform::LONG code = platform::RegCreateKeyExW(platform::HKEY_CURRENT_USER, key.c_str(), 0, u"", 0,
                                                        platform::KEY_SET_VALUE, nullptr, &handle, nullptr))
        return Fail("opening the key", code);
    platform::LONG code =
        platform::RegSetValueExW(handle, name.c_str(), 0, type, data.data(), platform::DWORD(data.size()));
    platform::RegCloseKey(handle);
    return code ? Fail("setting the value", code) : 0;
}

}  // namespace

int CommandConfig(HostSession& session) {
    const std::vector<std::string>& a = session.args;
    if (a.size() == 3 && a[0] == "get") return Get(FromUtf8(a[1]), FromUtf8(a[2]));
    if (a.size() == 4 && a[0] == "set") return Set(FromUtf8(a[1]), FromUtf8(a[2]), a[3]);
    std::fprintf(stderr,
                 "usage: config get KEY NAME | config set KEY NAME dword:N|TEXT\n"
                 "  KEY is below HKEY_CURRENT_USER, e.g. 'Software\\Brennowick\\Sonvaltrix\\CodecOptions'\n");
    return 2;
}
