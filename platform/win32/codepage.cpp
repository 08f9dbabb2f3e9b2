// Win32 implementation of the code-page calls: the system's own tables and ANSI code page.
#include "platform/codepage.h"

#include "platform/win32/windows_api.h"

namespace platform {

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, char16_t* dst,
                        int dstLength) {
    return ::MultiByteToWideChar(codePage, flags, src, srcLength, reinterpret_cast<LPWSTR>(dst), dstLength);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLength, char* dst,
                        int dstLength, const char* defaultChar, BOOL* usedDefault) {
    // Windows refuses a default character for UTF-8; Wine would take it, and code tested there
    // would then fail on Windows.
    if (codePage == CP_UTF8 && (defaultChar || usedDefault)) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return ::WideCharToMultiByte(codePage, flags, reinterpret_cast<LPCWSTR>(src), srcLength, dst, dstLength,
                                 defaultChar, usedDefault);
}

}  // namespace platform
