// Loading the plug-in module: LoadLibraryW on Windows, dlopen elsewhere.
#include "host/module.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

#include <string>

namespace {

#ifdef _WIN32
// LoadModule opens the library and fills the function pointers of Module one export at a time
// through Resolve; UnloadModule closes the library and clears them, since they are valid only
// while it is loaded. Each platform branch supplies the same OpenLibrary, Symbol, CloseLibrary and
// DefaultModulePath, so the loading code is shared.
std::u16string Wide(const std::string& utf8) {
    // The first call only measures. The length is passed explicitly, so n counts no terminator;
    // empty or failing input gives an empty string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::u16string out(size_t(n > 0 ? n : 0), u'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), reinterpret_cast<LPWSTR>(out.data()), n);
    return out;
}

void* OpenLibrary(const std::string& path, std::string& why) {
    HMODULE library = LoadLibraryW(reinterpret_cast<LPCWSTR>(Wide(path).c_str()));
    if (!library) why = "error " + std::to_string(GetLastError());
    return library;
}

void* Symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void* OpenLibrary(const std::string& path, std::string& why) {
    // RTLD_NOW makes unresolved symbols fail here, with a message, instead of at a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror clears its message when read, so it is called once and the result kept.
        const char* text = dlerror();
        why = text ? text : "unknown error";
    }
    return library;
}

void* Symbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }
#endif

// Fn comes from the Module member, so the signature declared there must match the export: the
// lookup goes by name alone.
template <typename Fn>
bool Resolve(void* library, const char* name, Fn& fn, std::string& error) {
    fn = reinterpret_cast<Fn>(Symbol(library, name));
    if (!fn) error = std::string("the module does not export ") + name;
    return fn != nullptr;
}

}  // namespace

bool LoadModule(const std::string& path, Module& module, std::string& error) {
    std::string why;
    module.library = OpenLibrary(path, why);
    if (!module.library) {
        error = "cannot load the module " + path + ": " + why;
        return false;
    }
    // Stops at the first missing export, which is the one error names.
    bool ok = Resolve(module.library, "Create", module.Create, error) &&
              Resolve(module.library, "Destroy", module.Destroy, error) &&
              Resolve(module.library, "Get", module.Get, error) &&
              Resolve(module.library, "Set", module.Set, error) &&
              Resolve(module.library, "Open", module.Open, error) &&
              Resolve(module.library, "Close", module.Close, error) &&
              Resolve(module.library, "DecodeBlock", module.DecodeBlock, error) &&
              Resolve(module.library, "SetPosition", module.SetPosition, error) &&
              Resolve(module.library, "DeleteATag", module.DeleteATag, error);
    // Leaves every pointer null rather than a half-filled table.
    if (!ok) UnloadModule(module);
    return ok;
}

void UnloadModule(Module& module) {
    if (module.library) CloseLibrary(module.library);
    module = Module{};
}

#ifdef _WIN32
std::string DefaultModulePath() {
    std::u16string self(32768, u'\0');
    DWORD n = GetModuleFileNameW(nullptr, reinterpret_cast<LPWSTR>(self.data()), DWORD(self.size()));
    // A result as long as the buffer means the path was cut off; the bare name then leaves the
    // search to the loader.
    if (n == 0 || n >= self.size()) return "libmpegdecoder.dll";
    self.resize(n);
    self.erase(self.find_last_of(u"\\/") + 1);
    self += u"libmpegdecoder.dll";
    LPCWSTR text = reinterpret_cast<LPCWSTR>(self.data());
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text, int(self.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(self.size()), out.data(), bytes, nullptr, nullptr);
    return out;
}
#else
std::string DefaultModulePath() {
    char self[PATH_MAX];
    // readlink adds no terminator, so the string below is built from n.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "./libmpegdecoder.so";
    std::string dir(self, size_t(n));
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "libmpegdecoder.so";
}
#endif
