// Path helpers and the directory, attribute, delete and search operations built on them.
#include "common/paths.h"

#include "common/xfile.h"
#include "common/xlist.h"
#include "platform/last_error.h"

namespace {

// The limit of the name calls below; CreateFileW alone has its own (see XFile).
constexpr int32_t kNameCallLimit = 248;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

int32_t LastPosition(const XString& path, bool (*match)(char16_t)) {
    for (int32_t i = path.Length(); i >= 1; --i)
        if (match(path.GetAt(i))) return i;
    return 0;
}

int32_t LastSeparator(const XString& path) { return LastPosition(path, IsSeparator); }

int32_t LastDot(const XString& path) {
    return LastPosition(path, [](char16_t c) { return c == u'.'; });
}

int32_t FirstSeparatorFrom(const XString& path, int32_t start) {
    for (int32_t i = start; i <= path.Length(); ++i)
        if (IsSeparator(path.GetAt(i))) return i;
    return 0;
}

// "/x" (and "\\?\/x"): the slash alone is the root. "//x" is a UNC-like name instead.
bool StartsWithSlashRoot(const XString& path, int32_t at) {
    return path.GetAt(at) == u'/' && !IsSeparator(path.GetAt(at + 1));
}

bool StartsWithLongPrefix(const XString& path) {
    return path.GetAt(1) == u'\\' && path.GetAt(2) == u'\\' && path.GetAt(3) == u'?' && path.GetAt(4) == u'\\';
}

}  // namespace

XString RemoveFileExtension(const XString& path) {
    int32_t dot = LastDot(path);
    return dot == 0 ? XString(path) : path.Left(dot - 1);
}

XString GetFileExtension(const XString& path) {
    int32_t dot = LastDot(path);
    if (dot == 0 || dot < LastSeparator(path)) return XString(u".");
    return path.MidToEnd(dot);
}

XString ExtractFileDirectory(const XString& path) {
    int32_t separator = LastSeparator(path);
    return separator == 0 ? XString(path) : path.Left(separator);
}

void RemoveTrailingBackslashes(XString& path) {
    while (path.Length() > 0 && IsSeparator(path.GetAt(path.Length()))) path.SetLength(path.Length() - 1);
}

int32_t PathRootEnd(const XString& path) {
    bool prefixed = StartsWithLongPrefix(path);
    if (StartsWithSlashRoot(path, prefixed ? 5 : 1)) return prefixed ? 6 : 2;
    int32_t p = FirstSeparatorFrom(path, prefixed ? 7 : 3);
    return p + 1;
}

XString PopLastPathComponent(XString& path) {
    int32_t rootEnd = PathRootEnd(path);
    if (rootEnd == 1 || path.Length() <= rootEnd - 1) return XString();
    RemoveTrailingBackslashes(path);
    int32_t separator = LastSeparator(path);
    if (separator == 0) return XString();
    XString component = path.MidToEnd(separator + 1);
    path.SetLength(separator);
    return component;
}

bool CreateDirectoryTree(const char16_t* path) {
    XString current = MakeLongPath(path, kNameCallLimit);
    if (current.IsEmpty()) return false;
    XStringList components;  // innermost first
    for (XString c = PopLastPathComponent(current); !c.IsEmpty(); c = PopLastPathComponent(current))
        components.Add(c.Data());
    for (int64_t i = components.Count() - 1; i >= 0; --i) {
        current += *components.At(i);
        platform::SetLastError(0);
        if (!platform::CreateDirectoryW(current.Data(), nullptr) &&
            platform::GetLastError() != platform::ERROR_ALREADY_EXISTS)
            return false;
        current += u"\\";
    }
    return true;
}

bool ClearReadOnly(const XString& path) {
    XFileFind find(path.Data());
    if (!find.Next()) return false;
    XString longPath = MakeLongPath(path.Data(), kNameCallLimit);
    return platform::SetFileAttributesW(longPath.Data(),
                                        find.findData.dwFileAttributes & ~platform::FILE_ATTRIBUTE_READONLY) != 0;
}

bool DeleteFileEx(const char16_t* path, bool isRetry) {
    platform::SetLastError(0);
    XString longPath = MakeLongPath(path, kNameCallLimit);
    if (!longPath.IsEmpty() && platform::DeleteFileW(longPath.Data())) return true;
    if (isRetry || platform::GetLastError() != platform::ERROR_ACCESS_DENIED) return false;
    ClearReadOnly(XString(path));
    return DeleteFileEx(path, true);
}

XFileFind::XFileFind(const char16_t* searchSpec) : findData{}, handle(platform::InvalidHandle()), spec(searchSpec) {
    RemoveTrailingBackslashes(spec);
}

XFileFind::~XFileFind() {
    if (platform::IsValidHandle(handle)) platform::FindClose(handle);
}

bool XFileFind::Next() {
    findData = {};
    bool found;
    if (!platform::IsValidHandle(handle)) {
        XString longSpec = MakeLongPath(spec.Data(), kNameCallLimit);
        handle = platform::FindFirstFileW(longSpec.Data(), &findData);
        found = platform::IsValidHandle(handle);
        // The directory part only: a bare name has none, so fullPath is then the name alone.
        spec = LastSeparator(spec) == 0 ? XString() : ExtractFileDirectory(spec);
    } else {
        found = platform::FindNextFileW(handle, &findData) != 0;
    }
    auto isDotEntry = [](const char16_t* name) {
        return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
    };
    while (found && isDotEntry(findData.cFileName)) found = platform::FindNextFileW(handle, &findData) != 0;
    if (!found || findData.cFileName[0] == 0) return false;
    fullPath = spec;
    fullPath += findData.cFileName;
    return true;
}
