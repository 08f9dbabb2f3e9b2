// Win32 implementation of the name calls: delete, attributes, directories, searches, temporary names.
#include "platform/file_system.h"

#include <string>

#include "platform/win32/wide_path.h"
#include "platform/win32/windows_api.h"

namespace platform {

// Passes file-name calls to the system, casting UTF-16 pointers to its wide type and sending most
// paths through WidePath first. Search results are written directly into the caller's struct,
// which is why its layout is checked here at compile time.
static_assert(sizeof(WIN32_FIND_DATAW) == sizeof(::WIN32_FIND_DATAW));
// Equal sizes alone would not reveal a shifted name field.
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == offsetof(::WIN32_FIND_DATAW, cFileName));

BOOL DeleteFileW(const char16_t* path) {
    // Declared outside the call so that any text WidePath puts in it lives until the system call
    // returns.
    std::u16string storage;
    return ::DeleteFileW(WidePath(path, storage));
}

DWORD GetFileAttributesW(const char16_t* path) {
    std::u16string storage;
    return ::GetFileAttributesW(WidePath(path, storage));
}

BOOL SetFileAttributesW(const char16_t* path, DWORD attributes) {
    std::u16string storage;
    return ::SetFileAttributesW(WidePath(path, storage), attributes);
}

BOOL CreateDirectoryW(const char16_t* path, void* securityAttributes) {
    std::u16string storage;
    return ::CreateDirectoryW(WidePath(path, storage), static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes));
}

// Failure gives INVALID_HANDLE_VALUE, not null. A search handle is ended with FindClose, not
// CloseHandle.
HANDLE FindFirstFileW(const char16_t* spec, WIN32_FIND_DATAW* data) {
    std::u16string storage;
    return ::FindFirstFileW(WidePath(spec, storage), reinterpret_cast<::WIN32_FIND_DATAW*>(data));
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* data) {
    return ::FindNextFileW(search, reinterpret_cast<::WIN32_FIND_DATAW*>(data));
}

BOOL FindClose(HANDLE search) { return ::FindClose(search); }

const char16_t kFallbackTempDirectory[] = u"C:\\Temp";

// The path goes in without WidePath. On success filePart points into buffer, so it is valid only
// as long as that is.
DWORD GetFullPathNameW(const char16_t* path, DWORD bufferLength, char16_t* buffer, char16_t** filePart) {
    return ::GetFullPathNameW(reinterpret_cast<LPCWSTR>(path), bufferLength, reinterpret_cast<LPWSTR>(buffer),
                              reinterpret_cast<LPWSTR*>(filePart));
}

DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer) {
    return ::GetTempPathW(bufferLength, reinterpret_cast<LPWSTR>(buffer));
}

// No length is passed for buffer, so it must have room for MAX_PATH characters.
UINT GetTempFileNameW(const char16_t* dir, const char16_t* prefix, UINT unique, char16_t* buffer) {
    std::u16string storage;
    return ::GetTempFileNameW(WidePath(dir, storage), reinterpret_cast<LPCWSTR>(prefix), unique,
                              reinterpret_cast<LPWSTR>(buffer));
}

}  // namespace platform
