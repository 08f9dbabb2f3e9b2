// Opens a test path through the platform's CreateFileW, shared for reading and writing.
#pragma once

#include <string>

#include "platform/file_io.h"
#include "support/wide.h"

inline platform::HANDLE OpenPath(const std::string& path, platform::DWORD access, platform::DWORD disposition) {
    return platform::CreateFileW(Wide(path).c_str(), access, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                                 nullptr, disposition, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
}
