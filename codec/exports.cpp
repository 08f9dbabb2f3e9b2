// The nine C exports: a null-handle check and a forward each; no exception crosses them.
#include <new>

#include "codec/decoder.h"
#include "codec/module_lifetime.h"

#define SONVALTRIX_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef _WIN32
namespace __gnu_cxx {
// The C++ runtime's release of its emergency exception pool (libstdc++).
void __freeres();
}  // namespace __gnu_cxx
#endif

namespace {

// Stands in for the process-attach and process-detach of the Windows loader; the
// library entry point itself does nothing.
__attribute__((constructor)) void OnLoad() { ModuleLoad(); }
__attribute__((destructor)) void OnUnload() {
    ModuleUnload();
#ifdef _WIN32
    // The DLL carries its own C++ runtime, which allocates that pool (73 KB) at every load and
    // never frees it: without this each load and unload would leave it behind.
    __gnu_cxx::__freeres();
#endif
}

clDecoder* FromHandle(void* handle) { return static_cast<clDecoder*>(handle); }

template <typename Call>
int32_t Guarded(Call call) {
    try {
        return call();
    } catch (...) {
        return 0;
    }
}

}  // namespace

SONVALTRIX_EXPORT void* Create(const HostLogContext* log) {
    try {
        return new clDecoder(log);
    } catch (...) {
        return nullptr;
    }
}

SONVALTRIX_EXPORT int32_t Destroy(void* handle) {
    delete FromHandle(handle);
    return 1;
}

SONVALTRIX_EXPORT int32_t Get(void* handle, const char16_t* key, QueryParams* params) {
    if (!handle) return 0;
    return Guarded([&] { return FromHandle(handle)->Get(key, params); });
}

SONVALTRIX_EXPORT int32_t Set(void* handle, const char16_t* key, CommandParams* params) {
    if (!handle) return 0;
    return Guarded([&] { return FromHandle(handle)->Set(key, params); });
}

SONVALTRIX_EXPORT int32_t Open(void* handle, OpenParams* params) {
    if (!handle) return 0;
    return Guarded([&] { return FromHandle(handle)->Open(params); });
}

SONVALTRIX_EXPORT int32_t Close(void* handle) {
    if (!handle) return 0;
    return Guarded([&] { return FromHandle(handle)->Close(); });
}

SONVALTRIX_EXPORT int32_t DecodeBlock(void* handle, DecodeBlockData* data) {
    if (!handle) return 0;
    return Guarded([&] { return FromHandle(handle)->DecodeBlock(data); });
}

SONVALTRIX_EXPORT int32_t SetPosition(void* handle, uint64_t position) {
    if (!handle) return 0;
    return Guarded([&] { return FromHandle(handle)->SetPosition(position); });
}

SONVALTRIX_EXPORT int32_t DeleteATag(void* handle, const char16_t* path, const char16_t* names) {
    if (!handle) return 0;
    return Guarded([&] { return FromHandle(handle)->DeleteATag(path, names); });
}
