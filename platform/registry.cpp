// Registry keys and values with the Win32 contract, kept in the per-user store file.
#include "platform/registry.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/registry_store.h"

namespace platform {

// An open key: its full path and the access it was opened with. The predefined root has an
// empty path and every access.
struct RegistryKey {
    std::u16string path;
    REGSAM access = 0;
};

RegistryKey currentUserRootKey;

namespace {

namespace store = registry_store;

constexpr char16_t kCurrentUserPath[] = u"HKEY_CURRENT_USER";

// Keys handed out and not yet closed, so that a stale or foreign handle is refused.
struct OpenKeys {
    std::mutex mutex;
    std::unordered_set<RegistryKey*> keys;
};

OpenKeys& Open() {
    // An object, not a pointer to a heap block: a host that unloads the module must get its
    // memory back. Keys are opened and closed only inside calls, never by static destructors.
    static OpenKeys open;
    return open;
}

bool Resolve(HKEY key, std::u16string& path, REGSAM& access) {
    if (key == HKEY_CURRENT_USER) {
        path = kCurrentUserPath;
        access = ~REGSAM(0);
        return true;
    }
    OpenKeys& open = Open();
    std::lock_guard<std::mutex> hold(open.mutex);
    if (!open.keys.count(key)) return false;
    path = key->path;
    access = key->access;
    return true;
}

// Joins the parts of subKey to path; a trailing "\" is allowed, a leading one or an empty part is not.
LONG JoinSubKey(std::u16string& path, std::u16string_view subKey) {
    if (!store::CanStoreName(subKey)) return LONG(ERROR_INVALID_PARAMETER);
    if (!subKey.empty() && subKey.back() == u'\\') subKey.remove_suffix(1);
    if (subKey.empty()) return LONG(ERROR_SUCCESS);
    if (subKey.front() == u'\\' || subKey.find(u"\\\\") != std::u16string_view::npos) return LONG(ERROR_BAD_PATHNAME);
    path += u'\\';
    path += subKey;
    return LONG(ERROR_SUCCESS);
}

std::u16string_view NameOf(const char16_t* valueName) { return valueName ? valueName : u""; }

}  // namespace

LONG RegCreateKeyExW(HKEY key, const char16_t* subKey, DWORD reserved, const char16_t*, DWORD options, REGSAM access,
                     void*, HKEY* result, DWORD* disposition) {
    if (!result) return LONG(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    if (!subKey || reserved != 0 || options != REG_OPTION_NON_VOLATILE) return LONG(ERROR_INVALID_PARAMETER);
    std::u16string path;
    REGSAM parentAccess = 0;
    if (!Resolve(key, path, parentAccess)) return LONG(ERROR_INVALID_HANDLE);
    if (LONG code = JoinSubKey(path, subKey)) return code;

    store::Store current;
    if (DWORD code = store::ReadStore(current)) return LONG(code);
    bool created = !store::KeyExists(current, path);
    if (created) {
        DWORD code = store::ChangeStore([&](store::Store& s) {
            store::AddKey(s, path);
            return ERROR_SUCCESS;
        });
        if (code) return LONG(code);
    }
    auto* opened = new RegistryKey{path, access};
    {
        OpenKeys& open = Open();
        std::lock_guard<std::mutex> hold(open.mutex);
        open.keys.insert(opened);
    }
    *result = opened;
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return LONG(ERROR_SUCCESS);
}

LONG RegQueryValueExW(HKEY key, const char16_t* valueName, DWORD* reserved, DWORD* type, uint8_t* data, DWORD* size) {
    std::u16string path;
    REGSAM access = 0;
    if (!Resolve(key, path, access)) return LONG(ERROR_INVALID_HANDLE);
    if (!(access & KEY_QUERY_VALUE)) return LONG(ERROR_ACCESS_DENIED);
    if (reserved || (data && !size)) return LONG(ERROR_INVALID_PARAMETER);

    store::Store current;
    if (DWORD code = store::ReadStore(current)) return LONG(code);
    if (!store::KeyExists(current, path)) return LONG(ERROR_KEY_DELETED);  // removed from the file meanwhile
    store::Key* found = store::FindKey(current, path);
    store::Value* value = found ? store::FindValue(*found, NameOf(valueName)) : nullptr;
    if (!value) return LONG(ERROR_FILE_NOT_FOUND);

    if (type) *type = value->type;
    DWORD needed = DWORD(value->data.size());
    if (data && *size < needed) {
        *size = needed;
        return LONG(ERROR_MORE_DATA);
    }
    if (data && needed) std::memcpy(data, value->data.data(), needed);
    if (size) *size = needed;
    return LONG(ERROR_SUCCESS);
}

LONG RegSetValueExW(HKEY key, const char16_t* valueName, DWORD reserved, DWORD type, const uint8_t* data, DWORD size) {
    std::u16string path;
    REGSAM access = 0;
    if (!Resolve(key, path, access)) return LONG(ERROR_INVALID_HANDLE);
    if (!(access & KEY_SET_VALUE)) return LONG(ERROR_ACCESS_DENIED);
    std::u16string_view name = NameOf(valueName);
    if (reserved != 0 || (!data && size) || !store::CanStoreName(name)) return LONG(ERROR_INVALID_PARAMETER);

    store::Value value{std::u16string(name), type, std::vector<uint8_t>(data, data + size)};
    return LONG(store::ChangeStore([&](store::Store& s) {
        if (!store::KeyExists(s, path)) return ERROR_KEY_DELETED;
        store::AddKey(s, path);  // a key implied by its subkeys gets its own section
        store::Key& target = *store::FindKey(s, path);
        if (store::Value* old = store::FindValue(target, name))
            *old = value;
        else
            target.values.push_back(value);
        return ERROR_SUCCESS;
    }));
}

LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) return LONG(ERROR_SUCCESS);
    OpenKeys& open = Open();
    std::lock_guard<std::mutex> hold(open.mutex);
    if (!open.keys.erase(key)) return LONG(ERROR_INVALID_HANDLE);
    delete key;
    return LONG(ERROR_SUCCESS);
}

}  // namespace platform
