// dlopen-based loading of the plug-in module.
#include "host/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>

namespace {

template <typename Fn>
bool Resolve(void* library, const char* name, Fn& fn, std::string& error) {
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    if (!fn) error = std::string("the module does not export ") + name;
    return fn != nullptr;
}

}  // namespace

bool LoadModule(const std::string& path, Module& module, std::string& error) {
    module.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.library) {
        const char* why = dlerror();
        error = "cannot load the module " + path + ": " + (why ? why : "unknown error");
        return false;
    }
    bool ok = Resolve(module.library, "Create", module.Create, error) &&
              Resolve(module.library, "Destroy", module.Destroy, error) &&
              Resolve(module.library, "Get", module.Get, error) &&
              Resolve(module.library, "Set", module.Set, error) &&
              Resolve(module.library, "Open", module.Open, error) &&
              Resolve(module.library, "Close", module.Close, error) &&
              Resolve(module.library, "DecodeBlock", module.DecodeBlock, error) &&
              Resolve(module.library, "SetPosition", module.SetPosition, error) &&
              Resolve(module.library, "DeleteATag", module.DeleteATag, error);
    if (!ok) UnloadModule(module);
    return ok;
}

void UnloadModule(Module& module) {
    if (module.library) dlclose(module.library);
    module = Module{};
}

std::string DefaultModulePath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "./libmpegdecoder.so";
    std::string dir(self, size_t(n));
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "libmpegdecoder.so";
}
