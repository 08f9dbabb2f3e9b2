// Temporary files: the directory, a fresh empty file created without touching any other, and
// XTempFile, which deletes its file when destroyed.
#pragma once

#include "common/xstring.h"

// $TMPDIR or /tmp, always ending in a separator.
XString GetTempDirectory();

// Deletes the file path names (when not empty), then sets path to a new, empty, closed
// temporary file. Names are only ever created exclusively, so no existing file (or link) is
// opened, truncated or shared; when no name can be created path is empty.
void MakeTempFile(XString& path);

class XTempFile {
public:
    XTempFile() = default;
    ~XTempFile();
    XTempFile(const XTempFile&) = delete;
    XTempFile& operator=(const XTempFile&) = delete;

    XString path;
};
