// Descriptor-backed handles: writing, closing and keeping clear of descriptors 0-2.
#pragma once

#include <cstdint>

#include "platform/fault_plan.h"
#include "platform/win32_types.h"

namespace platform {

// Writes all bytes, looping over partial writes and EINTR; on failure the bytes
// written so far are reported and the last error is set.
BOOL WriteFile(HANDLE h, const void* data, DWORD size, DWORD* written, void* overlapped);

BOOL CloseHandle(HANDLE h);

// Sets the last error after a failed read, write or resize on fd; a descriptor that is
// open but not for that access gives ERROR_ACCESS_DENIED, as Windows answers.
void SetLastErrorForTransfer(int fd);

// Makes a descriptor from the OS into a handle, moving it above 2 first (standard
// streams may be closed, and such a descriptor would then alias them). Closes fd and
// answers the invalid handle when that fails.
HANDLE AdoptDescriptor(int fd);

}  // namespace platform
