// POSIX implementation of the Win32 name calls: delete, attributes, directories, searches.
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/path.h"

namespace platform {

namespace {

BOOL Fail(DWORD code) {
    SetLastError(code);
    return 0;
}

std::u16string FromUtf8(const std::string& text) {
    if (text.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::u16string out(size_t(n), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

// '*' matches any run of characters, '?' exactly one; remembers the last star to retry from.
bool WildcardMatch(const std::u16string& pattern, const std::u16string& name) {
    size_t p = 0, n = 0, star = std::u16string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::u16string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// 100-nanosecond intervals since 1601-01-01.
FILETIME ToFileTime(const timespec& t) {
    uint64_t v = (uint64_t(t.tv_sec) + 11644473600ull) * 10000000ull + uint64_t(t.tv_nsec) / 100;
    return FILETIME{DWORD(v), DWORD(v >> 32)};
}

// What is neither a regular file nor a directory (a FIFO, socket or device) counts as a device.
DWORD AttributesOf(const struct stat& st) {
    DWORD a = 0;
    if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
    else if (!S_ISREG(st.st_mode)) a |= FILE_ATTRIBUTE_DEVICE;
    if ((st.st_mode & S_IWUSR) == 0) a |= FILE_ATTRIBUTE_READONLY;
    return a == 0 ? FILE_ATTRIBUTE_NORMAL : a;
}

WIN32_FIND_DATAW MakeFindData(const std::u16string& name, const struct stat& st) {
    WIN32_FIND_DATAW d{};
    d.dwFileAttributes = AttributesOf(st);
    d.ftCreationTime = ToFileTime(st.st_mtim);
    d.ftLastAccessTime = ToFileTime(st.st_atim);
    d.ftLastWriteTime = ToFileTime(st.st_mtim);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : uint64_t(st.st_size);
    d.nFileSizeHigh = DWORD(size >> 32);
    d.nFileSizeLow = DWORD(size);
    size_t n = std::min(name.size(), size_t(MAX_PATH - 1));
    std::copy_n(name.data(), n, d.cFileName);
    return d;
}

// Follows a link for its target's attributes; a dangling link reports itself.
bool StatEntry(int dirFd, const char* name, struct stat* st) {
    return ::fstatat(dirFd, name, st, 0) == 0 || ::fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

struct SearchState {
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

bool ScanDirectory(const std::string& dir, const std::u16string& pattern, SearchState& search) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        std::u16string name = FromUtf8(e->d_name);
        struct stat st {};
        if (!WildcardMatch(pattern, name) || !StatEntry(::dirfd(d), e->d_name, &st)) continue;
        search.entries.push_back(MakeFindData(name, st));
    }
    ::closedir(d);
    // Directory order is arbitrary; a sorted answer is the same on every run.
    std::sort(search.entries.begin(), search.entries.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
        return std::u16string_view(a.cFileName) < std::u16string_view(b.cFileName);
    });
    if (search.entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

}  // namespace

BOOL DeleteFileW(const char16_t* path) {
    std::string native = NativePathArgument(path);
    if (native.empty()) return 0;
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0) {
        SetLastErrorForPath(native);
        return 0;
    }
    // POSIX lets anyone with a writable directory unlink a read-only file; Windows does not.
    if (S_ISDIR(st.st_mode) || (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0))
        return Fail(ERROR_ACCESS_DENIED);
    if (::unlink(native.c_str()) != 0) {
        SetLastErrorForPath(native);
        return 0;
    }
    return 1;
}

DWORD GetFileAttributesW(const char16_t* path) {
    std::string native = NativePathArgument(path);
    if (native.empty()) return INVALID_FILE_ATTRIBUTES;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        SetLastErrorForPath(native);
        return INVALID_FILE_ATTRIBUTES;
    }
    return AttributesOf(st);
}

BOOL SetFileAttributesW(const char16_t* path, DWORD attributes) {
    std::string native = NativePathArgument(path);
    if (native.empty()) return 0;
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0) {
        SetLastErrorForPath(native);
        return 0;
    }
    mode_t mode = st.st_mode & 07777;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        mode &= mode_t(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0) {
        SetLastErrorForPath(native);
        return 0;
    }
    return 1;
}

BOOL CreateDirectoryW(const char16_t* path, void*) {
    std::string native = NativePathArgument(path);
    if (native.empty()) return 0;
    if (::mkdir(native.c_str(), 0777) != 0) {
        // Windows names a missing parent a missing path, whatever the last component is.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return 0;
    }
    return 1;
}

HANDLE FindFirstFileW(const char16_t* spec, WIN32_FIND_DATAW* data) {
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return InvalidHandle();
    }
    std::string native = NativePathArgument(spec);
    if (native.empty()) return InvalidHandle();
    std::string::size_type slash = native.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
    std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
    if (last.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return InvalidHandle();
    }
    auto* search = new SearchState;
    struct stat st {};
    if (StatEntry(AT_FDCWD, native.c_str(), &st)) {
        search->entries.push_back(MakeFindData(FromUtf8(last), st));
    } else if (!ScanDirectory(dir, FromUtf8(last), *search)) {
        delete search;
        return InvalidHandle();
    }
    *data = search->entries[search->next++];
    return search;
}

BOOL FindNextFileW(HANDLE h, WIN32_FIND_DATAW* data) {
    if (!IsValidHandle(h) || !data) return Fail(ERROR_INVALID_HANDLE);
    auto* search = static_cast<SearchState*>(h);
    if (search->next >= search->entries.size()) return Fail(ERROR_NO_MORE_FILES);
    *data = search->entries[search->next++];
    return 1;
}

BOOL FindClose(HANDLE h) {
    if (!IsValidHandle(h)) return Fail(ERROR_INVALID_HANDLE);
    delete static_cast<SearchState*>(h);
    return 1;
}

const char16_t kFallbackTempDirectory[] = u"/tmp/";

DWORD GetFullPathNameW(const char16_t* path, DWORD bufferLength, char16_t* buffer, char16_t** filePart) {
    if (!path || !*path) return DWORD(Fail(ERROR_INVALID_NAME));
    std::u16string text(path);
    if (!IsSeparator(text[0])) {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return DWORD(Fail(ERROR_PATH_NOT_FOUND));
        text = FromUtf8(cwd) + u'/' + text;
    }
    // Lexically, as Windows does: ".." takes back the component before it, never the root.
    std::vector<std::u16string> parts;
    std::u16string part;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsSeparator(text[i])) {
            part += text[i];
            continue;
        }
        if (part == u"..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        part.clear();
    }
    std::u16string full;
    for (const std::u16string& p : parts) full += u'/' + p;
    if (full.empty() || IsSeparator(text.back())) full += u'/';
    if (full.size() + 1 > bufferLength || !buffer) return DWORD(full.size() + 1);
    std::copy_n(full.c_str(), full.size() + 1, buffer);
    if (filePart) *filePart = IsSeparator(full.back()) ? nullptr : buffer + full.rfind(u'/') + 1;
    return DWORD(full.size());
}

DWORD GetTempPathW(DWORD bufferLength, char16_t* buffer) {
    const char* env = std::getenv("TMPDIR");
    std::u16string dir = FromUtf8(env && *env ? env : "/tmp");
    if (!IsSeparator(dir.back())) dir += u'/';
    if (dir.size() + 1 > bufferLength || !buffer) return DWORD(dir.size() + 1);
    std::copy_n(dir.c_str(), dir.size() + 1, buffer);
    return DWORD(dir.size());
}

UINT GetTempFileNameW(const char16_t* dir, const char16_t* prefix, UINT unique, char16_t* buffer) {
    if (!dir || !buffer) return UINT(Fail(ERROR_INVALID_PARAMETER));
    std::u16string base(dir);
    if (!base.empty() && !IsSeparator(base.back())) base += u'\\';
    if (prefix) base += std::u16string_view(prefix).substr(0, 3);
    auto nameFor = [&base](UINT number) {
        static constexpr char16_t kHex[] = u"0123456789ABCDEF";
        std::u16string name = base;
        for (int shift = 12; shift >= 0; shift -= 4) name += kHex[(number >> shift) & 0xF];
        return name + u".tmp";
    };
    if (base.size() + 8 >= size_t(MAX_PATH)) return UINT(Fail(ERROR_BUFFER_OVERFLOW));
    if (unique != 0) {
        std::u16string name = nameFor(unique & 0xFFFF);
        std::copy_n(name.c_str(), name.size() + 1, buffer);
        return unique;
    }
    // The clock picks where to start; each number is tried once, and only a name that is
    // taken moves on to the next one.
    UINT number = (GetTickCount() & 0xFFFF) % 0xFFFF + 1;
    for (int tries = 0; tries < 0xFFFF; ++tries, number = number % 0xFFFF + 1) {
        std::u16string name = nameFor(number);
        HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (IsValidHandle(h)) {
            CloseHandle(h);
            std::copy_n(name.c_str(), name.size() + 1, buffer);
            return number;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) return 0;
    }
    return 0;
}

}  // namespace platform
