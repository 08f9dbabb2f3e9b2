// Test entry: the process-wide objects are built once, as the loader does for the module.
#include <gtest/gtest.h>

#include "codec/module_lifetime.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ModuleLoad();
    int result = RUN_ALL_TESTS();
    ModuleUnload();
    return result;
}
