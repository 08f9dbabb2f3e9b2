// The last error is the thread's own Win32 slot, which Winsock shares.
#include "platform/last_error.h"

#include "platform/win32/windows_api.h"

namespace platform {

DWORD GetLastError() { return DWORD(::GetLastError()); }
void SetLastError(DWORD code) { ::SetLastError(code); }

}  // namespace platform
