// Win32 path text to the native POSIX path the file calls open.
#pragma once

#include <string>

#include "platform/win32_types.h"

namespace platform {

// Strips the "\\?\" prefix ("\\?\UNC\x" names the same thing as "\\x"), turns every
// backslash into a slash and converts to UTF-8.
std::string NativePath(const char16_t* path);

// NativePath of a path argument; empty, with the last error set, for a null path
// (ERROR_INVALID_PARAMETER) or an empty one (ERROR_PATH_NOT_FOUND).
std::string NativePathArgument(const char16_t* path);

// The Win32 code for a name that does not exist: ERROR_FILE_NOT_FOUND when its
// directory exists, ERROR_PATH_NOT_FOUND when the directory itself is missing.
DWORD NotFoundError(const std::string& nativePath);

// Sets the last error from errno after a failed call on nativePath, telling a missing
// file from a missing directory.
void SetLastErrorForPath(const std::string& nativePath);

}  // namespace platform
