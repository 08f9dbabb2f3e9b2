// Opening files and moving, measuring and cutting them through handles, with Win32 results.
#pragma once

#include "platform/handle_io.h"
#include "platform/win32_types.h"

namespace platform {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;

// Creation dispositions.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// The file goes when its last handle closes, also when the process is killed. Here its name is
// removed at once and the open descriptor keeps the file.
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

// Move methods of SetFilePointer.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// What GetFileType answers.
constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

// Opens a file. A pipe or a device opens without waiting for its other end, as on Windows
// (GetFileType tells them from a file on disk). A directory gives ERROR_ACCESS_DENIED; so does a write or a
// truncation of a read-only file (one without its owner write bit), also for root.
// CREATE_NEW never follows a link and never opens an existing name (ERROR_FILE_EXISTS).
// Sharing modes, attributes and the template are accepted and ignored.
HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD shareMode, void* securityAttributes,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE templateFile);

// FILE_TYPE_DISK for a regular file, FILE_TYPE_CHAR for a character device, FILE_TYPE_PIPE for
// a pipe or socket, else FILE_TYPE_UNKNOWN (with ERROR_INVALID_HANDLE for a handle that is none).
DWORD GetFileType(HANDLE h);

// Reads up to size bytes, looping over partial reads; fewer bytes at the end of the file
// is success.
BOOL ReadFile(HANDLE h, void* buffer, DWORD size, DWORD* read, void* overlapped);

// Moves the file pointer. With high null the distance is a signed 32-bit value and the
// new position must fit in 32 bits; otherwise high holds the upper half of a signed
// 64-bit distance on entry and of the new position on return. Answers the low half of the
// new position, or INVALID_SET_FILE_POINTER with the last error set (131 for a target
// before the start); the last error is untouched on success.
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* high, DWORD method);

// The low half of the size; the upper half goes to high. Without high, a size of 4 GiB or
// more is a failure.
DWORD GetFileSize(HANDLE h, DWORD* high);

// Cuts or extends (with zeros) the file at its file pointer.
BOOL SetEndOfFile(HANDLE h);

}  // namespace platform
