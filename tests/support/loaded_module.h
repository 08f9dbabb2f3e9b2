// The built plug-in module loaded with dlopen, for tests that go through its exports as a host does.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "codec/host_records.h"

class LoadedModule {
public:
    explicit LoadedModule(const char* path = SONVALTRIX_MODULE) : library(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!library) throw std::runtime_error(std::string("cannot load the module: ") + dlerror());
        Resolve("Create", Create);
        Resolve("Destroy", Destroy);
        Resolve("Get", Get);
        Resolve("Set", Set);
        Resolve("Open", Open);
        Resolve("Close", Close);
        Resolve("DecodeBlock", DecodeBlock);
        Resolve("SetPosition", SetPosition);
        Resolve("DeleteATag", DeleteATag);
    }
    ~LoadedModule() { dlclose(library); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    void* (*Create)(const HostLogContext*) = nullptr;
    int32_t (*Destroy)(void*) = nullptr;
    int32_t (*Get)(void*, const char16_t*, QueryParams*) = nullptr;
    int32_t (*Set)(void*, const char16_t*, CommandParams*) = nullptr;
    int32_t (*Open)(void*, OpenParams*) = nullptr;
    int32_t (*Close)(void*) = nullptr;
    int32_t (*DecodeBlock)(void*, DecodeBlockData*) = nullptr;
    int32_t (*SetPosition)(void*, uint64_t) = nullptr;
    int32_t (*DeleteATag)(void*, const char16_t*, const char16_t*) = nullptr;

private:
    void* library;

    template <typename Fn>
    void Resolve(const char* name, Fn& fn) {
        fn = reinterpret_cast<Fn>(dlsym(library, name));
        if (!fn) throw std::runtime_error(std::string("the module does not export ") + name);
    }
};
