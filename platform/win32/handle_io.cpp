// Win32 implementation of the handle write and close calls.
#include "platform/handle_io.h"

#include "platform/fault_plan.h"
#include "platform/win32/windows_api.h"

namespace platform {

// Writes a buffer through a handle, looping until all permitted bytes are out, while a fault plan
// may fail the call, halve it or cap its bytes. Closing goes straight to the system.
BOOL WriteFile(HANDLE h, const void* data, DWORD size, DWORD* written, void*) {
    if (written) *written = 0;
    if (!IsValidHandle(h)) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const FaultVerdict fault = CheckFault(FaultCall::kWrite, h);
    if (fault == FaultVerdict::kFail) {
        ::SetLastError(FaultError(FaultCall::kWrite));
        return 0;
    }
    const auto* p = static_cast<const unsigned char*>(data);
    const DWORD wanted = fault == FaultVerdict::kShort ? size / 2 : size;
    const DWORD allowed = WriteAllowance(h, wanted);
    ::DWORD put = 0;
    if (allowed == 0 && wanted == 0) return ::WriteFile(h, p, 0, &put, nullptr);
    // Loops over short writes, as the POSIX layer does.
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
    // Charges what really went out, also after a failure part-way.
    ChargeWrite(h, done);
    if (written) *written = done;
    // Compared with wanted, not size: a halved write of 10 succeeds with 5 written, but an
    // allowance of 3 for 10 writes 3 and fails with ERROR_DISK_FULL.
    if (done == wanted) return 1;
    if (!failed) ::SetLastError(ERROR_DISK_FULL);
    return 0;
}

BOOL CloseHandle(HANDLE h) { return ::CloseHandle(h); }

}  // namespace platform
