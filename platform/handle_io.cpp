// POSIX implementation of the handle write and close calls.
#include "platform/handle_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/last_error.h"

namespace platform {

BOOL WriteFile(HANDLE h, const void* data, DWORD size, DWORD* written, void*) {
    if (written) *written = 0;
    if (!IsValidHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    int fd = DescriptorFromHandle(h);
    const auto* p = static_cast<const unsigned char*>(data);
    DWORD done = 0;
    while (done < size) {
        ssize_t r = ::write(fd, p + done, size - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (written) *written = done;
            return 0;
        }
        if (r == 0) {
            SetLastError(ERROR_DISK_FULL);
            if (written) *written = done;
            return 0;
        }
        done += DWORD(r);
    }
    if (written) *written = done;
    return 1;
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
