// stderr lines: wide text to a Windows console, UTF-8 bytes otherwise.
#include "host/console.h"

#include <cstdio>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/text.h"
#endif

void PrintErrorLine(const std::string& utf8) {
#ifdef _WIN32
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (console && console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode)) {
        std::fflush(stderr);  // what went out through the C library comes first
        const std::u16string text = Utf16FromUtf8(utf8 + "\n");
        DWORD written = 0;
        WriteConsoleW(console, reinterpret_cast<LPCWSTR>(text.c_str()), DWORD(text.size()), &written, nullptr);
        return;
    }
#endif
    std::fputs((utf8 + "\n").c_str(), stderr);
}
