// POSIX implementation of the Win32 file-handle calls.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/fault_plan.h"
#include "platform/last_error.h"
#include "platform/path.h"

namespace platform {
namespace {

// Carries out the Win32 file calls on POSIX descriptors. CreateFileW obtains a descriptor through
// OpenOnce and wraps it in a handle; the other calls check the handle, and those that read, seek
// or cut ask the fault plan before they act. The file position lives in the descriptor, so a seek
// decides where the next read starts and where SetEndOfFile cuts.
bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

int AccessFlags(DWORD access) {
    bool read = (access & GENERIC_READ) != 0, write = (access & GENERIC_WRITE) != 0;
    if (read && write) return O_RDWR;
    return write ? O_WRONLY : O_RDONLY;
}

bool Truncates(DWORD disposition) { return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING; }

bool Creates(DWORD disposition) {
    return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

HANDLE Fail(DWORD code) {
    SetLastError(code);
    return InvalidHandle();
}

// For OpenOnce, -1 is a final failure with the last error set, unlike -2, which asks for another
// attempt.
int FailOpen(DWORD code) {
    SetLastError(code);
    return -1;
}

// One attempt: decides from what is on disk, then opens with flags that fail rather than
// act on a name that changed in between (O_EXCL when nothing was there).
// Answers -2 when the name changed under us and the caller should look again.
int OpenOnce(const std::string& native, DWORD access, DWORD disposition) {
    struct stat st {};
    bool exists = ::stat(native.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        SetLastErrorForPath(native);
        return -1;
    }
    // Without O_NONBLOCK the open of a FIFO waits for a writer (or reader).
    int flags = AccessFlags(access) | O_CLOEXEC | O_NONBLOCK;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return FailOpen(ERROR_ACCESS_DENIED);
        if (disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
        // The owner's write bit stands for the read-only attribute. It is tested here because open
        // itself would let a privileged user write to such a file.
        if (((access & GENERIC_WRITE) != 0 || Truncates(disposition)) && ReadOnly(st))
            return FailOpen(ERROR_ACCESS_DENIED);
        if (Truncates(disposition)) flags |= O_TRUNC;
    } else {
        if (!Creates(disposition)) return FailOpen(NotFoundError(native));
        // If the name appears after the stat, O_EXCL makes open fail with EEXIST instead of
        // opening a file that skipped the checks above.
        flags |= O_CREAT | O_EXCL;
    }
    int fd = ::open(native.c_str(), flags, 0666);
    if (fd < 0) {
        if (!exists && errno == EEXIST) {
            if (disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
            return -2;
        }
        // The file was there at the stat and is gone now. On the next look OPEN_ALWAYS can create
        // it, while OPEN_EXISTING reports it as missing.
        if (exists && errno == ENOENT) return -2;
        SetLastErrorForPath(native);
        return -1;
    }
    // The name may have been replaced since the stat, so the directory test is repeated on the
    // descriptor itself. O_NONBLOCK served only the open; left on, a read from an empty pipe would
    // fail instead of waiting.
    struct stat opened {};
    const int status = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode) || status < 0 ||
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return FailOpen(ERROR_ACCESS_DENIED);
    }
    return fd;
}

}  // namespace

// Share mode, security attributes and template handle are ignored, so an open file does not keep
// others from opening it. Of the flags only FILE_FLAG_DELETE_ON_CLOSE has an effect.
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD, void*, DWORD disposition, DWORD flags, HANDLE) {
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return Fail(ERROR_INVALID_PARAMETER);
    if (disposition == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0) return Fail(ERROR_INVALID_PARAMETER);
    std::string native = NativePathArgument(path);
    if (native.empty()) return InvalidHandle();
    // A name that appears or vanishes between the look and the open is looked at again, a
    // few times at most; a dangling link (seen as missing, opened as existing) ends here.
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fd = OpenOnce(native, access, disposition);
        // The name goes at once, while the data lives until the last descriptor is closed;
        // meanwhile the file cannot be opened by its path.
        if (fd >= 0 && (flags & FILE_FLAG_DELETE_ON_CLOSE)) ::unlink(native.c_str());
        if (fd >= 0) return AdoptDescriptor(fd);
        if (fd == -1) return InvalidHandle();
    }
    return Fail(ERROR_FILE_EXISTS);
}

DWORD GetFileType(HANDLE h) {
    struct stat st {};
    if (!IsValidHandle(h) || ::fstat(DescriptorFromHandle(h), &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    if (S_ISREG(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

// Repeats the system read until the size is reached or the file ends, as one read may return less,
// from a pipe for instance. Success with fewer bytes, or 0, thus means end of file unless the
// fault plan shortened the call. After an error *read still tells how many bytes arrived.
BOOL ReadFile(HANDLE h, void* buffer, DWORD size, DWORD* read, void*) {
    if (read) *read = 0;
    if (!IsValidHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const FaultVerdict fault = CheckFault(FaultCall::kRead, h);
    if (fault == FaultVerdict::kFail) {
        SetLastError(FaultError(FaultCall::kRead));
        return 0;
    }
    const DWORD wanted = fault == FaultVerdict::kShort ? size / 2 : size;
    int fd = DescriptorFromHandle(h);
    auto* p = static_cast<unsigned char*>(buffer);
    DWORD done = 0;
    while (done < wanted) {
        ssize_t r = ::read(fd, p + done, wanted - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            SetLastErrorForTransfer(fd);
            if (read) *read = done;
            return 0;
        }
        if (r == 0) break;  // end of file
        done += DWORD(r);
    }
    if (read) *read = done;
    return 1;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method) {
    if (!IsValidHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    if (CheckFault(FaultCall::kSeek, h) != FaultVerdict::kProceed) {
        SetLastError(FaultError(FaultCall::kSeek));
        return INVALID_SET_FILE_POINTER;
    }
    int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With high, the two words form one signed 64-bit distance and the low word counts as
    // unsigned: high -1 with distance -16 gives -16. Without it, distance alone is sign-extended.
    int64_t move = high ? int64_t((uint64_t(uint32_t(*high)) << 32) | uint32_t(distance)) : int64_t(distance);
    int fd = DescriptorFromHandle(h);
    // The base is read without moving, so a refused target leaves the pointer where it was.
    int64_t base = 0;
    if (whence == SEEK_CUR) {
        base = ::lseek(fd, 0, SEEK_CUR);
    } else if (whence == SEEK_END) {
        struct stat st {};
        base = ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
    }
    if (base < 0) {
        SetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    // A target before the start of the file is refused: base 10 and move -16 give
    // ERROR_NEGATIVE_SEEK.
    if ((move < 0 && base < -move) || (move > 0 && base > INT64_MAX - move)) {
        SetLastError(move < 0 ? ERROR_NEGATIVE_SEEK : ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t target = base + move;
    // Without high the caller could not receive the upper half of the position, so a target past
    // 32 bits is refused before the pointer moves.
    if (!high && target > int64_t(0xFFFFFFFFu)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (::lseek(fd, target, SEEK_SET) < 0) {
        SetLastErrorFromErrno();
        return INVALID_SET_FILE_POINTER;
    }
    if (high) *high = LONG(uint32_t(uint64_t(target) >> 32));
    return DWORD(uint64_t(target));
}

DWORD GetFileSize(HANDLE h, DWORD* high) {
    if (!IsValidHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat st {};
    if (::fstat(DescriptorFromHandle(h), &st) != 0) {
        SetLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(st.st_size);
    // Fails rather than answer a cut-off size: 0x100000005 bytes would otherwise look like 5.
    if (!high && size > 0xFFFFFFFFu) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_SIZE;
    }
    if (high) *high = DWORD(size >> 32);
    return DWORD(size);
}

BOOL SetEndOfFile(HANDLE h) {
    if (!IsValidHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (CheckFault(FaultCall::kSetEndOfFile, h) != FaultVerdict::kProceed) {
        SetLastError(FaultError(FaultCall::kSetEndOfFile));
        return 0;
    }
    int fd = DescriptorFromHandle(h);
    // The current position becomes the file's length. Beyond the old end this extends the file
    // with zero bytes, and ftruncate leaves the position where it is.
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        SetLastErrorFromErrno();
        return 0;
    }
    while (::ftruncate(fd, at) != 0) {
        if (errno == EINTR) continue;
        SetLastErrorForTransfer(fd);
        return 0;
    }
    return 1;
}

}  // namespace platform
