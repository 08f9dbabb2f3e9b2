// XFile on the platform's file calls: every size and position in both 32-bit halves.
#include "common/xfile.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/last_error.h"

namespace {

constexpr uint32_t kChunk = 65536;
// One ReadFile carries at most this many bytes.
constexpr uint64_t kMaxRead = uint64_t(1) << 30;
constexpr int32_t kCreateFileLimit = 260;

// SetFilePointer with a 64-bit target; the all-ones low half is a failure only when the
// last error, cleared first, is then set.
bool MoveTo(platform::HANDLE h, int64_t offset, platform::DWORD method) {
    platform::LONG high = platform::LONG(uint64_t(offset) >> 32);
    platform::SetLastError(0);
    platform::DWORD low = platform::SetFilePointer(h, platform::LONG(uint32_t(uint64_t(offset))), &high, method);
    return !(low == platform::INVALID_SET_FILE_POINTER && platform::GetLastError() != 0);
}

bool QuerySize(platform::HANDLE h, int64_t* size) {
    platform::DWORD high = 0;
    platform::SetLastError(0);
    platform::DWORD low = platform::GetFileSize(h, &high);
    if (low == platform::INVALID_FILE_SIZE && platform::GetLastError() != 0) return false;
    *size = int64_t((uint64_t(high) << 32) | low);
    return true;
}

}  // namespace

XString MakeLongPath(const char16_t* path, int32_t limit) {
    XString text(path);
    if (text.IsEmpty()) return text;  // names nothing, whatever the limit
    if (text.GetAt(1) == u'\\' && text.GetAt(2) == u'\\') return text;
    if (text.Length() < limit) return text;
    // After the prefix Windows takes every character literally: a relative path, "." or ".."
    // would then name nothing. The prefix goes in front of the path's absolute form.
    std::u16string full(size_t(text.Length()) + 1, u'\0');
    platform::DWORD n = platform::GetFullPathNameW(text.Data(), platform::DWORD(full.size()), full.data(), nullptr);
    if (n >= full.size()) {
        full.assign(n, u'\0');
        n = platform::GetFullPathNameW(text.Data(), platform::DWORD(full.size()), full.data(), nullptr);
    }
    if (n == 0 || n >= full.size()) full = text.Data();  // left as it was given
    full.resize(std::char_traits<char16_t>::length(full.c_str()));
    // A UNC name (from a current directory on a share) takes the prefix's UNC form.
    const bool unc = full.size() > 1 && full[0] == u'\\' && full[1] == u'\\';
    XString prefixed(unc ? u"\\\\?\\UNC" : u"\\\\?\\");
    prefixed += unc ? full.c_str() + 1 : full.c_str();
    return prefixed;
}

XString XString::ToLongPath(int32_t limit) const { return MakeLongPath(data, limit); }

XFile::XFile() : handle(platform::InvalidHandle()), ownsHandle(false) {}

XFile::~XFile() { Close(); }

bool XFile::Open(const char16_t* newPath, uint32_t access, uint32_t disposition) {
    Close();
    path = newPath;
    OpenHandle(access, disposition);
    return platform::IsValidHandle(handle);
}

void XFile::OpenHandle(uint32_t access, uint32_t disposition) {
    handle = platform::InvalidHandle();
    ownsHandle = true;
    XString longPath = MakeLongPath(path.Data(), kCreateFileLimit);
    if (longPath.IsEmpty()) return;
    handle = platform::CreateFileW(longPath.Data(), access, platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE,
                                   nullptr, disposition, platform::FILE_ATTRIBUTE_NORMAL, nullptr);
}

void XFile::Close() {
    if (platform::IsValidHandle(handle) && ownsHandle) platform::CloseHandle(handle);
    handle = platform::InvalidHandle();
}

uint32_t XFile::Read(void* buffer, uint32_t n, bool* failed) {
    if (!platform::IsValidHandle(handle)) {
        if (failed) *failed = true;
        return 0;
    }
    platform::SetLastError(0);
    platform::DWORD got = 0;
    bool ok = platform::ReadFile(handle, buffer, n, &got, nullptr) != 0;
    platform::DWORD error = platform::GetLastError();
    bool bad = !(ok && got == n) && error != 0 && error != platform::ERROR_HANDLE_EOF;
    if (failed) *failed = bad;
    return got;
}

ReadResult XFile::ReadAt(int64_t offset, void* buffer, uint64_t n, uint64_t* got) {
    uint64_t done = 0;
    ReadResult result = Seek(offset, platform::FILE_BEGIN) ? ReadResult::kRead : ReadResult::kFailed;
    while (result == ReadResult::kRead && done < n) {
        const auto chunk = uint32_t(std::min(n - done, kMaxRead));
        bool failed = false;
        const uint32_t placed = Read(static_cast<uint8_t*>(buffer) + done, chunk, &failed);
        done += placed;
        if (failed) result = ReadResult::kFailed;
        else if (placed < chunk) result = ReadResult::kShort;
    }
    if (got) *got = done;
    return result;
}

bool XFile::Write(const void* buffer, uint32_t n, int32_t mode) {
    if (!buffer) return n == 0;
    if (!platform::IsValidHandle(handle)) return false;
    if (mode == kWriteAppend) {
        if (!MoveTo(handle, 0, platform::FILE_END)) return false;
    } else if (mode != kWriteAtCurrent) {
        if (!MoveTo(handle, 0, platform::FILE_BEGIN)) return false;
    }
    platform::DWORD written = 0;
    return platform::WriteFile(handle, buffer, n, &written, nullptr) != 0 && written == n;
}

int64_t XFile::Tell() {
    if (!platform::IsValidHandle(handle)) return -1;
    platform::LONG high = 0;
    platform::SetLastError(0);
    platform::DWORD low = platform::SetFilePointer(handle, 0, &high, platform::FILE_CURRENT);
    if (low == platform::INVALID_SET_FILE_POINTER && platform::GetLastError() != 0) return -1;
    return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}

bool XFile::Seek(int64_t offset, uint32_t method) {
    return platform::IsValidHandle(handle) && MoveTo(handle, offset, method);
}

int64_t XFile::Size() {
    int64_t size = 0;
    if (!platform::IsValidHandle(handle) || !QuerySize(handle, &size)) return -1;
    return size;
}

bool XFile::SetSize(int64_t newSize) {
    int64_t size = 0;
    if (!platform::IsValidHandle(handle) || !QuerySize(handle, &size)) return false;
    if (newSize > size) {
        if (!MoveTo(handle, 0, platform::FILE_END)) return false;
        std::vector<uint8_t> zeros(kChunk, 0);
        for (int64_t remaining = newSize - size; remaining > 0;) {
            uint32_t n = uint32_t(std::min<int64_t>(remaining, kChunk));
            if (!Write(zeros.data(), n, kWriteAtCurrent)) return false;
            remaining -= n;
        }
        return true;
    }
    if (!MoveTo(handle, newSize, platform::FILE_BEGIN)) return false;
    return platform::SetEndOfFile(handle) != 0;
}

// A move of a user's audio must never lose bytes (the tag writers go further: their
// transaction in tags/file_rewrite also undoes a move that failed part-way):
// - a shift that would start before offset 0 or a start past the end is refused;
// - growing extends the file first (on failure it goes back to its old size, as only
//   zeros were added), then copies from the back, so a full disk shows before anything
//   moved;
// - a failed chunk stops with false and the file is not resized afterwards: after a
//   shrink the bytes that never moved are still at the end, nothing is cut.
bool XFile::ShiftTail(int64_t from, int64_t delta) {
    int64_t size = 0;
    if (!platform::IsValidHandle(handle) || !QuerySize(handle, &size)) return false;
    if (delta == 0 || from < 0) return true;
    if (from > size || from + delta < 0 || (delta > 0 && delta > INT64_MAX - size)) return false;

    if (delta > 0 && !SetSize(size + delta)) {
        SetSize(size);
        return false;
    }
    std::vector<uint8_t> buffer(kChunk);
    int64_t remaining = size - from;
    int64_t source = delta > 0 ? size : from;
    while (remaining > 0) {
        uint32_t n = uint32_t(std::min<int64_t>(remaining, kChunk));
        if (delta > 0) source -= n;
        bool failed = false;
        if (!MoveTo(handle, source, platform::FILE_BEGIN) || Read(buffer.data(), n, &failed) != n || failed)
            return false;
        if (!MoveTo(handle, source + delta, platform::FILE_BEGIN) || !Write(buffer.data(), n, kWriteAtCurrent))
            return false;
        if (delta < 0) source += n;
        remaining -= n;
    }
    return delta > 0 || SetSize(size + delta);
}

bool XFile::IsAtEnd() {
    int64_t size = 0;
    if (!platform::IsValidHandle(handle) || !QuerySize(handle, &size)) return false;
    return Tell() == size;
}
