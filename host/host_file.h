// The files the host program opens itself (a fed input, the WAVE output, a picture), named by
// the user's UTF-8 text and opened through the platform's wide-character calls, so that no name
// passes through a code page on the way.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32_types.h"

class HostFile {
public:
    HostFile() = default;
    ~HostFile();
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    bool OpenForRead(const std::string& path);
    // Created, or emptied when it exists.
    bool Create(const std::string& path);
    // got is 0 at the end of the file.
    bool Read(void* buffer, uint32_t size, uint32_t& got);
    bool Write(const void* data, uint32_t size);
    bool Rewind();
    bool Close();
    // Why the last call that failed did, for a message.
    std::string Failure() const;

private:
    bool Failed();

    platform::HANDLE handle = nullptr;
    platform::DWORD error = 0;
};

// The whole file's bytes; on failure false, with why.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& why);
