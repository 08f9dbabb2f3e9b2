// POSIX implementation of the handle write and close calls.
#include "platform/handle_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/last_error.h"

namespace platform {
namespace {

// The descriptor is open but not for this kind of transfer: Win32 calls that access denied.
bool OpenWithoutAccess(int fd, int err) { return (err == EBADF || err == EINVAL) && ::fcntl(fd, F_GETFL) != -1; }

}  // namespace

void SetLastErrorForTransfer(int fd) {
    int err = errno;
    if (OpenWithoutAccess(fd, err))
        SetLastError(ERROR_ACCESS_DENIED);
    else
        SetLastError(Win32ErrorFromErrno(err));
}

BOOL WriteFile(HANDLE h, const void* data, DWORD size, DWORD* written, void*) {
    if (written) *written = 0;
    if (!IsValidHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const FaultVerdict fault = CheckFault(FaultCall::kWrite, h);
    if (fault == FaultVerdict::kFail) {
        SetLastError(FaultError(FaultCall::kWrite));
        return 0;
    }
    int fd = DescriptorFromHandle(h);
    const auto* p = static_cast<const unsigned char*>(data);
    const DWORD wanted = fault == FaultVerdict::kShort ? size / 2 : size;
    DWORD allowed = WriteAllowance(h, wanted);
    DWORD done = 0;
    while (done < allowed) {
        ssize_t r = ::write(fd, p + done, allowed - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            SetLastErrorForTransfer(fd);
            break;
        }
        if (r == 0) {
            SetLastError(ERROR_DISK_FULL);
            break;
        }
        done += DWORD(r);
    }
    ChargeWrite(h, done);
    if (written) *written = done;
    if (done == wanted) return 1;
    if (done == allowed) SetLastError(ERROR_DISK_FULL);
    return 0;
}

BOOL CloseHandle(HANDLE h) {
    if (!IsValidHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (::close(DescriptorFromHandle(h)) != 0 && errno != EINTR) {
        SetLastErrorFromErrno();
        return 0;
    }
    return 1;
}

HANDLE AdoptDescriptor(int fd) {
    if (fd < 0) return InvalidHandle();
    if (fd <= 2) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        int saved = errno;
        ::close(fd);
        if (moved < 0) {
            errno = saved;
            SetLastErrorFromErrno();
            return InvalidHandle();
        }
        fd = moved;
    }
    return HandleFromDescriptor(fd);
}

}  // namespace platform
