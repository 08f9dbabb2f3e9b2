// The path text a Win32 file call receives.
#pragma once

#include <string>

#include "platform/win32/windows_api.h"

namespace platform {

// The path as the caller gave it, but with "/" turned into "\" after a "\\?\" prefix, where
// Windows takes every character literally. Null stays null.
LPCWSTR WidePath(const char16_t* path, std::u16string& storage);

}  // namespace platform
