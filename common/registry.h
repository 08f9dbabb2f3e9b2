// Per-user registry access: keys opened (and created) on demand, typed string reads, DWORD settings.
#pragma once

#include "common/xstring.h"
#include "platform/registry.h"

// Opens subkey below root (created when missing, also for reading) and stores the handle, or
// null, in out; the caller closes it. A null subkey or root takes the process-wide default
// (an empty subkey, a null root), and an empty subkey opens nothing.
platform::HKEY* RegOpenOrCreateKey(platform::HKEY* out, platform::REGSAM access, platform::HKEY root,
                                   const char16_t* subkey);

// Reads one value into buffer. A missing key or value, a value that does not fit, or a type other
// than expectedType (REG_SZ also takes REG_EXPAND_SZ, unexpanded) fills the whole buffer with
// zero bytes and sets *failed.
void RegQueryString(void* buffer, platform::DWORD bufferBytes, platform::DWORD expectedType, const char16_t* name,
                    platform::HKEY root, const char16_t* subkey, bool* failed);

// The text value of that name under HKEY_CURRENT_USER "Control Panel\International", or empty.
XString RegReadInternational(const char16_t* name);

// A REG_DWORD setting under HKEY_CURRENT_USER; anything else (missing, unreadable, another type,
// also a 4-byte REG_BINARY) gives fallback.
platform::DWORD RegReadDwordSetting(const char16_t* subkey, const char16_t* name, platform::DWORD fallback);

// Process-wide: the default subkey lives from load to unload.
void InitRegistryString();
