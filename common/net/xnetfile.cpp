// XNetFile: the local-file side reads straight through XFile and the operations that choose
// between it and a stream (the stream's own work is in xnetfile_stream.cpp).
#include "common/net/xnetfile.h"

#include "common/xfield.h"
#include "platform/file_io.h"
#include "platform/last_error.h"

namespace {

constexpr uint32_t kFirstReceiveTimeoutMs = 25000;

}  // namespace

XNetFile::XNetFile()
    : isHttp(false),
      seekable(false),
      timeoutMs(kFirstReceiveTimeoutMs),
      userAgent(u"Sonvaltrix"),
      contentLength(0),
      position(0),
      ended(false),
      fruitlessResumes(0),
      live(false),
      liveResumes(0),
      lookAheadStart(-1),
      lookAheadsStopped(false),
      openBound(false) {}

XNetFile::~XNetFile() { Close(); }

bool XNetFile::Open(const char16_t* path) {
    url = path;
    Close();
    isHttp = false;
    contentLength = 0;
    fruitlessResumes = 0;
    live = false;
    liveResumes = 0;
    failure = u"";
    requestFailure = u"";
    lookAhead.Free();
    lookAheadStart = -1;
    lookAheadsStopped = false;
    if (FieldKeyStartsWith(path, u"http://")) {
        isHttp = true;
        socket.ClearDeadline();
        openBound = true;
        return ConnectAt(0);
    }
    seekable = true;
    if (!file.Open(path, platform::GENERIC_READ, platform::OPEN_EXISTING)) return false;
    // Only a file on disk has a size and an end: a pipe or a device would block the read or
    // never end.
    if (platform::GetFileType(file.handle) == platform::FILE_TYPE_DISK) return true;
    file.Close();
    failure = u"The input is not a file on disk (a pipe or a device), which cannot be decoded.";
    return false;
}

void XNetFile::Close() {
    position = 0;
    leftover.Free();
    seekable = false;
    file.Close();
    socket.Close();
}

uint32_t XNetFile::Read(uint8_t* buffer, uint32_t length) {
    if (isHttp) return ReadStream(buffer, length);
    return file.Read(buffer, length, nullptr);
}

ReadResult XNetFile::ReadAt(int64_t offset, uint8_t* buffer, uint64_t n, uint64_t* got) {
    if (isHttp) {
        uint64_t placed = 0;
        const ReadResult result = ReadRange(offset, buffer, n, &placed);
        if (got) *got = placed;
        return result;
    }
    if (got) *got = 0;
    const int64_t saved = file.Tell();
    if (saved < 0) return ReadResult::kFailed;
    const ReadResult result = file.ReadAt(offset, buffer, n, got);
    return file.Seek(saved, platform::FILE_BEGIN) ? result : ReadResult::kFailed;
}

int64_t XNetFile::Tell() {
    if (isHttp) return position - int64_t(leftover.Length());
    return file.Tell();
}

bool XNetFile::Seek(int64_t offset, uint32_t origin) {
    if (isHttp) {
        // A stream moves by a new request from the target, only where the server takes byte ranges.
        if (!seekable || origin != platform::FILE_BEGIN || offset < 0) return false;
        if (Tell() == offset) return true;
        // A seek is no part of Open's first read.
        openBound = false;
        socket.ClearDeadline();
        return ConnectAt(offset);
    }
    if (!platform::IsValidHandle(file.handle)) return false;
    platform::LONG high = platform::LONG(uint64_t(offset) >> 32);
    platform::SetLastError(0);
    platform::DWORD low = platform::SetFilePointer(file.handle, platform::LONG(uint32_t(uint64_t(offset))), &high, origin);
    return !(low == platform::INVALID_SET_FILE_POINTER && platform::GetLastError() != 0);
}

int64_t XNetFile::GetSize() {
    if (isHttp) return contentLength;
    if (!platform::IsValidHandle(file.handle)) return 0;
    platform::DWORD high = 0;
    platform::SetLastError(0);
    platform::DWORD low = platform::GetFileSize(file.handle, &high);
    if (low == platform::INVALID_FILE_SIZE && platform::GetLastError() != 0) return 0;
    return int64_t((uint64_t(high) << 32) | low);
}

bool XNetFile::IsAtEnd() {
    if (isHttp) return leftover.Length() == 0 && (ended || (contentLength != 0 && position >= contentLength));
    return file.IsAtEnd();
}
