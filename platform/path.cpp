// Path conversion and the not-found codes that depend on which part of a path is missing.
#include "platform/path.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "platform/codepage.h"
#include "platform/last_error.h"

namespace platform {
namespace {

bool StartsWith(std::u16string_view text, std::u16string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string NativePath(const char16_t* path) {
    std::u16string_view view(path);
    std::u16string text;
    if (StartsWith(view, u"\\\\?\\UNC\\")) {
        text = u"\\\\";
        text += view.substr(8);
    } else if (StartsWith(view, u"\\\\?\\")) {
        text = view.substr(4);
    } else {
        text = view;
    }
    for (char16_t& c : text)
        if (c == u'\\') c = u'/';
    if (text.empty()) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string NativePathArgument(const char16_t* path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    std::string native = NativePath(path);
    if (native.empty()) SetLastError(ERROR_PATH_NOT_FOUND);
    return native;
}

DWORD NotFoundError(const std::string& nativePath) {
    std::string::size_type slash = nativePath.find_last_of('/');
    if (slash == std::string::npos) return ERROR_FILE_NOT_FOUND;  // the current directory exists
    std::string parent = slash == 0 ? std::string("/") : nativePath.substr(0, slash);
    struct stat st {};
    if (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

void SetLastErrorForPath(const std::string& nativePath) {
    if (errno == ENOENT)
        SetLastError(NotFoundError(nativePath));
    else
        SetLastErrorFromErrno();
}

}  // namespace platform
