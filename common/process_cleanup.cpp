// Registration list of process clean-ups, run last-registered first.
#include "common/process_cleanup.h"

#include <cstdlib>

namespace {

// A fixed table: the module registers a handful of clean-ups, and a heap list would
// itself be left behind after unload.
constexpr int kMaxCleanups = 16;
ProcessCleanup cleanups[kMaxCleanups];
int cleanupCount = 0;

}  // namespace

void RegisterProcessCleanup(ProcessCleanup cleanup) {
    if (cleanupCount == kMaxCleanups) std::abort();  // a programming error: raise kMaxCleanups
    cleanups[cleanupCount++] = cleanup;
}

void RunProcessCleanups() {
    while (cleanupCount > 0) cleanups[--cleanupCount]();
}
