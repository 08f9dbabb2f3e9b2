// Names in the file system: deleting, attributes, directories, searches and temporary names.
#pragma once

#include "platform/file_io.h"
#include "platform/win32_types.h"

namespace platform {

constexpr int MAX_PATH = 260;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char16_t cFileName[MAX_PATH];
    char16_t cAlternateFileName[14];
};

// Deletes a file (a link itself, not its target). A directory or a read-only file gives
// ERROR_ACCESS_DENIED, also for root.
BOOL DeleteFileW(const char16_t* path);

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// The attributes of what path names, links followed; INVALID_FILE_ATTRIBUTES with the last
// error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND...) when there is nothing. A FIFO, socket or
// device carries FILE_ATTRIBUTE_DEVICE.
DWORD GetFileAttributesW(const char16_t* path);

// Only FILE_ATTRIBUTE_READONLY has an effect: set, it removes every write bit; cleared,
// it gives the owner write access back.
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes);

// A name that exists already gives ERROR_ALREADY_EXISTS; a missing parent ERROR_PATH_NOT_FOUND.
BOOL CreateDirectoryW(const char16_t* path, void* securityAttributes);

// Searches the entries that match the last component of spec ('*' and '?', letters A-Z
// matched without regard to case). An entry of exactly that name is the one answer when it
// exists. Answers a search handle for FindNextFileW and FindClose (not a descriptor), or
// INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no match) or ERROR_PATH_NOT_FOUND.
HANDLE FindFirstFileW(const char16_t* spec, WIN32_FIND_DATAW* data);
// ERROR_NO_MORE_FILES after the last entry.
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data);
BOOL FindClose(HANDLE search);

// The directory for temporary files, $TMPDIR or /tmp, ending in a separator. Answers its
// length, or the size needed (terminator included) when the buffer is too small.
DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer);

// Where temporary files go when the system names no temporary directory: C:\Temp on Windows,
// /tmp here.
extern const char16_t kFallbackTempDirectory[];

// The absolute form of path: relative to the current directory, "." and ".." components
// resolved and repeated separators joined, as text (nothing need exist). Answers its length,
// or the size needed (terminator included) when the buffer is too small; filePart, when not
// null, points at the last component in buffer. Here separators are "/" (a "\" counts as one).
DWORD GetFullPathNameW(const char16_t* path, DWORD bufferLength, char16_t* buffer, char16_t** filePart);

// Names dir + the first three characters of prefix + four hex digits + ".tmp" in buffer
// (MAX_PATH characters). With unique 0 it tries the numbers in turn, creating the file
// exclusively, until one is new; it answers the number used, or 0 with the last error.
UINT GetTempFileNameW(const char16_t* dir, const char16_t* prefix, UINT unique, char16_t* buffer);

}  // namespace platform
