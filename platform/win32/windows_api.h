// The Windows SDK headers, for the Win32 implementation files only: include it after every
// platform header, whose names (ERROR_*, INVALID_SOCKET, HKEY_CURRENT_USER) it defines as macros.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>
