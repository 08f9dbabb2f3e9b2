// Win32 path text: the long-path form needs backslashes, which the callers' "/" may lack.
#include "platform/win32/wide_path.h"

#include <algorithm>
#include <string_view>

namespace platform {

LPCWSTR WidePath(const char16_t* path, std::u16string& storage) {
    if (!path) return nullptr;
    std::u16string_view text(path);
    if (text.substr(0, 4) != u"\\\\?\\" || text.find(u'/') == text.npos)
        return reinterpret_cast<LPCWSTR>(path);
    storage.assign(text.begin(), text.end());
    std::replace(storage.begin() + 4, storage.end(), u'/', u'\\');
    return reinterpret_cast<LPCWSTR>(storage.c_str());
}

}  // namespace platform
