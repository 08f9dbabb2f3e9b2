// Path text helpers, directory trees, read-only clearing, deletion with one retry, and XFileFind.
// Separators are backslashes; slashes count as well, and a single leading slash is a root,
// so POSIX paths from the host split the same way.
#pragma once

#include <cstdint>

#include "common/xstring.h"
#include "platform/file_system.h"

// Without the part from the last "." on (that dot may lie in a directory name).
XString RemoveFileExtension(const XString& path);
// From the last "." on when it lies after the last separator, else ".".
XString GetFileExtension(const XString& path);
// Cut after the last separator; a path without one comes back whole.
XString ExtractFileDirectory(const XString& path);
void RemoveTrailingBackslashes(XString& path);
// The 1-based position just after the root (C:\, \\server\, \\?\C:\, /), 1 without a root.
int32_t PathRootEnd(const XString& path);
// Removes and returns the last component, never the root; empty when there is none.
XString PopLastPathComponent(XString& path);

// Creates every missing directory of path, outermost first; existing levels are fine.
bool CreateDirectoryTree(const char16_t* path);
bool ClearReadOnly(const XString& path);
// Deletes a file; when that is refused, clears the read-only attribute and tries once more.
bool DeleteFileEx(const char16_t* path, bool isRetry = false);

// The entries that match a search path (a file path or a name with wildcards), "." and ".."
// left out.
class XFileFind {
public:
    explicit XFileFind(const char16_t* spec);
    ~XFileFind();
    XFileFind(const XFileFind&) = delete;
    XFileFind& operator=(const XFileFind&) = delete;

    // On true, fullPath and findData describe the next entry.
    bool Next();

    XString fullPath;
    platform::WIN32_FIND_DATAW findData;
    platform::HANDLE handle;
    XString spec;
};
