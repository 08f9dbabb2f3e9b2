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
    // UTF-8 has no default character: Windows refuses the call when one is given.
    if (codePage == CP_UTF8) {
        defaultChar = nullptr;
        if (usedDefault) *usedDefault = 0;
        usedDefault = nullptr;
    }
    return ::WideCharToMultiByte(codePage, flags, reinterpret_cast<LPCWSTR>(src), srcLength, dst, dstLength,
                                 defaultChar, usedDefault);
}

}  // namespace platform
