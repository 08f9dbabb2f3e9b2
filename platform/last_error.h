// The thread's last-error slot shared by the Win32 and Winsock stand-ins.
#pragma once

#include "platform/win32_types.h"

namespace platform {

DWORD GetLastError();
void SetLastError(DWORD code);

// Translates an errno value to the Win32 code that the same failure gives on Windows.
DWORD Win32ErrorFromErrno(int err);

// Stores the Win32 code for the current errno; call only after a failing POSIX call.
void SetLastErrorFromErrno();

}  // namespace platform
