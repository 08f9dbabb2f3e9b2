// Temporary file names: the system's numbered names first, random fallback names after.
#include "common/tempfile.h"

#include "common/paths.h"
#include "common/random.h"
#include "common/xfile.h"
#include "platform/file_system.h"
#include "platform/last_error.h"

namespace {

// Fallback names come from 9999 numbers; a few taken ones in a row are plausible, many are not.
constexpr int kFallbackDraws = 16;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Creates the file only when no entry of that name exists, and closes it again.
bool CreateEmpty(const XString& name) {
    XFile file;
    file.path = name;
    file.OpenHandle(platform::GENERIC_WRITE, platform::CREATE_NEW);
    return platform::IsValidHandle(file.handle);
}

XString FallbackName(const XString& dir) {
    XString name;
    name.Format(u"%s%s%d.tmp", dir.Data(), u"TMP", ProcessRandom().Below(9999));
    return name;
}

}  // namespace

XString GetTempDirectory() {
    XString dir(platform::kFallbackTempDirectory);
    char16_t buffer[platform::MAX_PATH] = {};
    platform::DWORD n = platform::GetTempPathW(platform::MAX_PATH, buffer);
    if (n >= 1 && n < platform::DWORD(platform::MAX_PATH)) dir = buffer;
    if (!IsSeparator(dir.GetAt(dir.Length()))) dir += u"\\";
    return dir;
}

void MakeTempFile(XString& path) {
    if (!path.IsEmpty()) DeleteFileEx(path.Data());
    XString dir = GetTempDirectory();
    char16_t name[platform::MAX_PATH] = {};
    if (platform::GetTempFileNameW(dir.Data(), u"TMP", 0, name) != 0 && name[0] != 0) {
        path = name;
        return;
    }
    bool madeDirectory = false;
    for (int draw = 0; draw < kFallbackDraws; ++draw) {
        XString candidate = FallbackName(dir);
        if (CreateEmpty(candidate)) {
            path = candidate;
            return;
        }
        if (platform::GetLastError() == platform::ERROR_FILE_EXISTS) continue;  // taken: draw again
        // Anything else may be a missing directory: make it once and retry this name.
        if (madeDirectory) break;
        madeDirectory = true;
        CreateDirectoryTree(dir.Data());
        if (CreateEmpty(candidate)) {
            path = candidate;
            return;
        }
        if (platform::GetLastError() != platform::ERROR_FILE_EXISTS) break;
    }
    path = XString();
}

XTempFile::~XTempFile() {
    if (!path.IsEmpty()) DeleteFileEx(path.Data());
}
