// Path checks through the platform's attribute query.
#include "host/file_check.h"

#include "host/text.h"
#include "platform/file_system.h"
#include "platform/last_error.h"

// Maps one attribute query to an empty string for an existing regular file, or to a short reason
// that CommandTags puts straight into its failure message.
std::string WhyNotARegularFile(const std::string& path) {
    const platform::DWORD a = platform::GetFileAttributesW(Utf16FromUtf8(path).c_str());
    if (a == platform::INVALID_FILE_ATTRIBUTES) {
        // Taken at once, before another platform call can replace the code.
        const platform::DWORD e = platform::GetLastError();
        if (e == platform::ERROR_FILE_NOT_FOUND || e == platform::ERROR_PATH_NOT_FOUND) return "no such file";
        return "cannot look at it (error " + std::to_string(e) + ")";
    }
    if (a & (platform::FILE_ATTRIBUTE_DIRECTORY | platform::FILE_ATTRIBUTE_DEVICE)) return "not a regular file";
    return {};
}
