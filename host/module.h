// The loaded plug-in module and its nine exports, as the host application sees them.
#pragma once

#include <cstdint>
#include <string>

#include "codec/host_records.h"

struct Module {
    void* library = nullptr;
    void* (*Create)(const HostLogContext*) = nullptr;
    int32_t (*Destroy)(void*) = nullptr;
    int32_t (*Get)(void*, const char16_t*, QueryParams*) = nullptr;
    int32_t (*Set)(void*, const char16_t*, CommandParams*) = nullptr;
    int32_t (*Open)(void*, OpenParams*) = nullptr;
    int32_t (*Close)(void*) = nullptr;
    int32_t (*DecodeBlock)(void*, DecodeBlockData*) = nullptr;
    int32_t (*SetPosition)(void*, uint64_t) = nullptr;
    int32_t (*DeleteATag)(void*, const char16_t*, const char16_t*) = nullptr;
};

// Loads the module and resolves every export; on failure answers false with a message.
bool LoadModule(const std::string& path, Module& module, std::string& error);
void UnloadModule(Module& module);

// The default module path: the library built next to the host program.
std::string DefaultModulePath();
