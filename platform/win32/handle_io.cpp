// Win32 implementation of the handle write and close calls.
#include "platform/handle_io.h"

#include "platform/win32/windows_api.h"

namespace platform {

namespace {

thread_local int64_t writeBudget = -1;
thread_local HANDLE sparedHandle = nullptr;

}  // namespace

void FailWritesAfter(int64_t bytes, HANDLE spared) {
    writeBudget = bytes < 0 ? -1 : bytes;
    sparedHandle = spared;
}

BOOL WriteFile(HANDLE h, const void* data, DWORD size, DWORD* written, void*) {
    if (written) *written = 0;
    const auto* p = static_cast<const unsigned char*>(data);
    const bool counted = writeBudget >= 0 && h != sparedHandle;
    DWORD allowed = size;
    if (counted && writeBudget < int64_t(size)) allowed = DWORD(writeBudget);
    ::DWORD put = 0;
    if (size == 0) return ::WriteFile(h, data, 0, &put, nullptr);
    DWORD done = 0;
    bool failed = false;
    while (done < allowed) {
        if (!::WriteFile(h, p + done, allowed - done, &put, nullptr)) {
            failed = true;
            break;
        }
        if (put == 0) break;
        done += put;
    }
    if (counted) writeBudget -= done;
    if (written) *written = done;
    if (failed) return 0;
    if (done == size) return 1;
    ::SetLastError(ERROR_DISK_FULL);
    return 0;
}

BOOL CloseHandle(HANDLE h) { return ::CloseHandle(h); }

}  // namespace platform
