// Thread-local last error and the one errno-to-Win32 table.
#include "platform/last_error.h"

#include <cerrno>

namespace platform {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct ErrnoMapping {
    int err;
    DWORD code;
};

constexpr ErrnoMapping kErrnoTable[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},       {EROFS, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},       {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EIO, ERROR_WRITE_FAULT},            {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},  {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},   {ENOSPC, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},            {EDQUOT, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},    {ELOOP, ERROR_INVALID_NAME},
    {EILSEQ, ERROR_NO_UNICODE_TRANSLATION},
    {ECONNABORTED, WSAECONNABORTED},     {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},              {ETIMEDOUT, WSAETIMEDOUT},
};

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

DWORD Win32ErrorFromErrno(int err) {
    for (const ErrnoMapping& m : kErrnoTable)
        if (m.err == err) return m.code;
    return ERROR_INVALID_PARAMETER;
}

void SetLastErrorFromErrno() { lastError = Win32ErrorFromErrno(errno); }

}  // namespace platform
