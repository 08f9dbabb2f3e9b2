// A log file opened for the module as a host opens one: a write handle from the file calls.
#pragma once

#include <string>

#include "platform/codepage.h"
#include "platform/file_io.h"
#include "platform/handle_io.h"

inline platform::HANDLE CreateLogFile(const std::string& path) {
    std::u16string wide(path.size() + 1, u'\0');
    platform::MultiByteToWideChar(platform::CP_UTF8, 0, path.c_str(), -1, wide.data(), int(wide.size()));
    return platform::CreateFileW(wide.c_str(), platform::GENERIC_WRITE, platform::FILE_SHARE_READ, nullptr,
                                 platform::CREATE_ALWAYS, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
}
