// Win32 implementation of the file-handle calls.
#include "platform/file_io.h"

#include <string>

#include "platform/fault_plan.h"
#include "platform/win32/wide_path.h"
#include "platform/win32/windows_api.h"

namespace platform {

HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD shareMode, void* securityAttributes,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    std::u16string storage;
    return ::CreateFileW(WidePath(path, storage), access, shareMode,
                         static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), disposition, flagsAndAttributes,
                         templateFile);
}

DWORD GetFileType(HANDLE h) { return ::GetFileType(h); }

BOOL ReadFile(HANDLE h, void* buffer, DWORD size, DWORD* read, void*) {
    // Loops over short reads, as the POSIX layer does; a read of 0 bytes is the end of the file.
    if (read) *read = 0;
    if (!IsValidHandle(h)) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const FaultVerdict fault = CheckFault(FaultCall::kRead, h);
    if (fault == FaultVerdict::kFail) {
        ::SetLastError(FaultError(FaultCall::kRead));
        return 0;
    }
    const DWORD wanted = fault == FaultVerdict::kShort ? size / 2 : size;
    auto* p = static_cast<unsigned char*>(buffer);
    DWORD done = 0;
    while (done < wanted) {
        ::DWORD got = 0;
        if (!::ReadFile(h, p + done, wanted - done, &got, nullptr)) {
            if (read) *read = done;
            return 0;
        }
        if (got == 0) break;
        done += got;
    }
    if (read) *read = done;
    return 1;
}

DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method) {
    if (IsValidHandle(h) && CheckFault(FaultCall::kSeek, h) != FaultVerdict::kProceed) {
        ::SetLastError(FaultError(FaultCall::kSeek));
        return INVALID_SET_FILE_POINTER;
    }
    ::LONG nativeHigh = high ? *high : 0;
    DWORD low = ::SetFilePointer(h, distance, high ? &nativeHigh : nullptr, method);
    if (high) *high = LONG(nativeHigh);
    return low;
}

DWORD GetFileSize(HANDLE h, DWORD* high) {
    // GetFileSizeEx tells failure from a size whose low half is all ones.
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(h, &size)) return INVALID_FILE_SIZE;
    const uint64_t bytes = uint64_t(size.QuadPart);
    if (!high && bytes > 0xFFFFFFFFu) {
        // The caller cannot see the upper half: a size of 4 GiB or more is a failure.
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_SIZE;
    }
    if (high) *high = DWORD(bytes >> 32);
    return DWORD(bytes);
}

BOOL SetEndOfFile(HANDLE h) {
    if (IsValidHandle(h) && CheckFault(FaultCall::kSetEndOfFile, h) != FaultVerdict::kProceed) {
        ::SetLastError(FaultError(FaultCall::kSetEndOfFile));
        return 0;
    }
    return ::SetEndOfFile(h);
}

}  // namespace platform
