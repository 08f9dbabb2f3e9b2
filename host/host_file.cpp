// Host files through the platform's file calls.
#include "host/host_file.h"

#include "host/text.h"
#include "platform/file_io.h"
#include "platform/handle_io.h"
#include "platform/last_error.h"

namespace {

// Wraps one platform handle per HostFile. OpenForRead and Create first close what was open, then
// take a new handle from OpenPath. A call that fails goes through Failed, which stores the
// platform's error for Failure to put into words.
platform::HANDLE OpenPath(const std::string& path, platform::DWORD access, platform::DWORD disposition) {
    return platform::CreateFileW(Utf16FromUtf8(path).c_str(), access, platform::FILE_SHARE_READ, nullptr,
                                 disposition, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

HostFile::~HostFile() { Close(); }

// Answers false so that a call can end in "|| Failed()"; it must run right after the failing call,
// while the error is still that call's.
bool HostFile::Failed() {
    error = platform::GetLastError();
    return false;
}

bool HostFile::OpenForRead(const std::string& path) {
    Close();
    handle = OpenPath(path, platform::GENERIC_READ, platform::OPEN_EXISTING);
    return platform::IsValidHandle(handle) || Failed();
}

bool HostFile::Create(const std::string& path) {
    Close();
    handle = OpenPath(path, platform::GENERIC_WRITE, platform::CREATE_ALWAYS);
    return platform::IsValidHandle(handle) || Failed();
}

bool HostFile::Read(void* buffer, uint32_t size, uint32_t& got) {
    platform::DWORD n = 0;
    const bool ok = platform::ReadFile(handle, buffer, size, &n, nullptr) != 0;
    got = n;
    return ok || Failed();
}

bool HostFile::Write(const void* data, uint32_t size) {
    platform::DWORD n = 0;
    // A short write counts as a failure too, so callers need no loop.
    return (platform::WriteFile(handle, data, size, &n, nullptr) && n == size) || Failed();
}

bool HostFile::Rewind() {
    platform::LONG high = 0;
    // The sentinel can also be a valid low half of a position, so the error is cleared first and
    // decides.
    platform::SetLastError(0);
    return platform::SetFilePointer(handle, 0, &high, platform::FILE_BEGIN) != platform::INVALID_SET_FILE_POINTER ||
           platform::GetLastError() == 0 || Failed();
}

bool HostFile::Close() {
    if (!platform::IsValidHandle(handle)) return true;
    const bool ok = platform::CloseHandle(handle) != 0 || Failed();
    // Makes a second Close, such as the destructor's, a no-op that answers true.
    handle = nullptr;
    return ok;
}

std::string HostFile::Failure() const {
    switch (error) {
        case platform::ERROR_FILE_NOT_FOUND:
        case platform::ERROR_PATH_NOT_FOUND: return "no such file or folder";
        case platform::ERROR_ACCESS_DENIED: return "access denied";
        case platform::ERROR_SHARING_VIOLATION: return "in use by another program";
        case platform::ERROR_DISK_FULL: return "the disk is full";
        default: return "error " + std::to_string(error);
    }
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& why) {
    HostFile file;
    bytes.clear();
    char buffer[65536];
    uint32_t got = 0;
    // A 100000-byte file may arrive as 65536, 34464, then 0 bytes, which ends the loop with ok
    // still true; a failed read leaves ok false and the earlier bytes in place.
    bool ok = file.OpenForRead(path);
    while (ok && (ok = file.Read(buffer, sizeof buffer, got)) && got > 0) bytes.append(buffer, got);
    if (!ok) why = file.Failure();
    return ok;
}
