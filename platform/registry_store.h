// The per-user registry store: a UTF-8 text file in the layout of a Windows registry export.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32_types.h"

namespace platform::registry_store {

struct Value {
    std::u16string name;  // empty: the key's default value ("@" in the file)
    DWORD type = 0;
    std::vector<uint8_t> data;
};

struct Key {
    std::u16string path;  // from the root on, e.g. "HKEY_CURRENT_USER\Software"
    std::vector<Value> values;
};

struct Store {
    std::vector<Key> keys;
    // The first line that was not understood, e.g. "line 4: ...". A store with a problem is
    // still read as far as it was understood, but never written back (that would drop the line).
    std::string problem;
};

// Names compare by folding the ASCII letters only.
bool SameName(std::u16string_view a, std::u16string_view b);
// A key or value name fits on a line of the file: no line break, no lone surrogate.
bool CanStoreName(std::u16string_view text);

Store ParseStore(std::string_view fileBytes);
std::string FormatStore(const Store& store);

Key* FindKey(Store& store, std::u16string_view path);
// A key exists when it has a section or when a section of one of its subkeys implies it.
bool KeyExists(const Store& store, std::u16string_view path);
// Adds sections for the key and each missing key above it (the root excepted).
void AddKey(Store& store, std::u16string_view path);
Value* FindValue(Key& key, std::u16string_view name);

// The store file: $SONVALTRIX_REGISTRY, else $XDG_CONFIG_HOME/sonvaltrix/registry.reg, else
// ~/.config/sonvaltrix/registry.reg; empty when none of these can be formed.
std::string StorePath();

// Reads the store; a missing file is an empty store. Answers a Win32 error code.
DWORD ReadStore(Store& store);

// One change under the store's lock: read, change, then replace the file atomically (a
// temporary file in the same folder, flushed, then renamed over it), so that no reader sees
// half a store and no concurrent change is lost. A store with a problem gives ERROR_BADDB and
// stays as it is; so does a change that answers an error.
DWORD ChangeStore(const std::function<DWORD(Store&)>& change);

}  // namespace platform::registry_store
