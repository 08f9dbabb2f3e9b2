// Test entry: the process-wide objects are built once, as the loader does for the module.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <climits>
#include <cstdlib>
#include <string>

#include "codec/module_lifetime.h"

namespace {

// Tests never read or write the user's own registry store: unless told otherwise they share one
// beside the test binary. A test that needs settings of its own points SONVALTRIX_REGISTRY elsewhere.
void UseTestRegistry() {
#ifdef _WIN32
    // The real per-user registry: the Windows suite runs in a Wine prefix of its own.
#else
    if (const char* store = std::getenv("SONVALTRIX_REGISTRY"); store && *store) return;
    char self[PATH_MAX] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return;
    std::string folder(self);
    folder.resize(folder.rfind('/'));
    setenv("SONVALTRIX_REGISTRY", (folder + "/test-registry.reg").c_str(), 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    UseTestRegistry();
    ModuleLoad();
    int result = RUN_ALL_TESTS();
    ModuleUnload();
    return result;
}
