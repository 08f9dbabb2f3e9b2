// The built plug-in module loaded as the host program loads it, for tests that go through its exports.
#pragma once

#include <stdexcept>
#include <string>

#include "host/module.h"

class LoadedModule : public Module {
public:
    explicit LoadedModule(const char* path = SONVALTRIX_MODULE) {
        std::string error;
        if (!LoadModule(path, *this, error)) throw std::runtime_error(error);
    }
    ~LoadedModule() { UnloadModule(*this); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
};
