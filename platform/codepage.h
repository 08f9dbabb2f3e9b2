// Code-page conversion with the Win32 MultiByteToWideChar / WideCharToMultiByte contract.
#pragma once

#include "platform/win32_types.h"

namespace platform {

constexpr UINT CP_ACP = 0;          // the ANSI code page: Windows-1252 here
constexpr UINT CP_WINDOWS_1252 = 1252;
constexpr UINT CP_LATIN1 = 28591;   // ISO-8859-1
constexpr UINT CP_UTF8 = 65001;

// Length -1 converts up to and including the NUL; a zero output size measures;
// a too-small output gives 0 with ERROR_INSUFFICIENT_BUFFER. Invalid UTF-8 becomes
// U+FFFD (one per maximal invalid subpart).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLength, char16_t* dst,
                        int dstLength);

// Characters that the code page lacks become defaultChar (or '?'); a lone surrogate
// in UTF-8 output becomes U+FFFD (EF BF BD).
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLength, char* dst,
                        int dstLength, const char* defaultChar, BOOL* usedDefault);

}  // namespace platform
