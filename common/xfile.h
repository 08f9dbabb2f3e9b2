// XFile: one owned or borrowed Win32 file handle with exact reads and writes, resizing and
// in-place tail moves; MakeLongPath, the long-path rule of every file-system call.
#pragma once

#include <cstdint>

#include "common/xstring.h"
#include "platform/win32_types.h"

// The path itself, or "\\?\" + path when it is limit characters or longer. Paths that begin
// with two backslashes (UNC names, names already prefixed) pass unchanged.
XString MakeLongPath(const char16_t* path, int32_t limit);

// What a read at an offset brought: every byte asked, fewer because the file ended first, or
// nothing to go by (no file, a refused seek, a failed read).
enum class ReadResult { kRead, kShort, kFailed };

class XFile {
public:
    // Where Write puts its bytes.
    enum WriteMode : int32_t { kWriteAtStart = 0, kWriteAppend = 1, kWriteAtCurrent = 2 };

    XFile();
    ~XFile();
    // A copy would close the one handle twice.
    XFile(const XFile&) = delete;
    XFile& operator=(const XFile&) = delete;

    // Closes an owned handle (a borrowed one is dropped), stores path and opens it.
    bool Open(const char16_t* path, uint32_t access, uint32_t disposition);
    // Opens `path` (set by the caller) with shared reading and writing; the handle stays
    // invalid when that fails or the path is empty.
    void OpenHandle(uint32_t access, uint32_t disposition);
    void Close();

    // One read of exactly n bytes at the file pointer. A short read at the end of the file
    // is not a failure.
    uint32_t Read(void* buffer, uint32_t n, bool* failed);
    // The n bytes at offset from the start into buffer; got (may be null) gets the bytes placed.
    // The file pointer ends after them.
    ReadResult ReadAt(int64_t offset, void* buffer, uint64_t n, uint64_t* got = nullptr);
    // All n bytes or false; mode says where (a null buffer writes nothing: true only for n 0).
    bool Write(const void* buffer, uint32_t n, int32_t mode);
    // The file pointer, or -1.
    int64_t Tell();
    // Moves the file pointer by offset from the start, the current position or the end
    // (platform::FILE_BEGIN, FILE_CURRENT, FILE_END); a target before the start fails.
    bool Seek(int64_t offset, uint32_t method);
    // The file's size, or -1.
    int64_t Size();
    // Grows with zeros or cuts; the file pointer ends at the new end.
    bool SetSize(int64_t newSize);
    // Moves the bytes from `from` to the end by delta (see the .cpp for what a failure leaves).
    bool ShiftTail(int64_t from, int64_t delta);
    bool IsAtEnd();

    XString path;
    platform::HANDLE handle;
    bool ownsHandle;
};
