// Reading the module's error lines back from the scratch file it writes them to.
#include "host/module_errors.h"

#include "host/text.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/last_error.h"

namespace {

// Splits UTF-16LE log bytes into lines at CR LF; a last line without one counts as well.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::u16string line;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t c = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
        if (c == u'\n' && !line.empty() && line.back() == u'\r') {
            line.pop_back();
            lines.push_back(Utf8FromUtf16(line.c_str()));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(Utf8FromUtf16(line.c_str()));
    return lines;
}

}  // namespace

ModuleErrors::~ModuleErrors() {
    if (platform::IsValidHandle(scratch)) platform::CloseHandle(scratch);  // and the file goes
}

bool ModuleErrors::Open(platform::HANDLE user, std::string& error) {
    userLog = user;
    char16_t dir[platform::MAX_PATH], name[platform::MAX_PATH];
    const platform::DWORD n = platform::GetTempPathW(platform::MAX_PATH, dir);
    if (n == 0 || n >= platform::MAX_PATH || platform::GetTempFileNameW(dir, u"SVX", 0, name) == 0) {
        error = "cannot make a scratch file for the module's error log";
        return false;
    }
    // Deleted when closed, so that no scratch file stays behind a host that is killed.
    scratch = platform::CreateFileW(name, platform::GENERIC_READ | platform::GENERIC_WRITE, 0, nullptr,
                                    platform::TRUNCATE_EXISTING,
                                    platform::FILE_ATTRIBUTE_NORMAL | platform::FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (platform::IsValidHandle(scratch)) return true;
    platform::DeleteFileW(name);
    error = "cannot open the scratch file " + Utf8FromUtf16(name) + " for the module's error log";
    return false;
}

std::vector<std::string> ModuleErrors::Take() {
    if (!platform::IsValidHandle(scratch)) return {};
    platform::LONG high = platform::LONG(consumed >> 32);
    platform::SetLastError(0);
    if (platform::SetFilePointer(scratch, platform::LONG(uint32_t(consumed)), &high, platform::FILE_BEGIN) ==
            platform::INVALID_SET_FILE_POINTER &&
        platform::GetLastError() != 0)
        return {};
    // Reading to the end leaves the file pointer where the module's next line will go.
    std::string bytes;
    char buffer[4096];
    platform::DWORD got = 0;
    while (platform::ReadFile(scratch, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    consumed += bytes.size();
    if (platform::IsValidHandle(userLog) && !bytes.empty()) {
        platform::DWORD written = 0;
        platform::WriteFile(userLog, bytes.data(), platform::DWORD(bytes.size()), &written, nullptr);
    }
    return SplitLines(bytes);
}
