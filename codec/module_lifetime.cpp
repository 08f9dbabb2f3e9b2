// The one place that fixes the order of the module's process-wide objects.
#include "codec/module_lifetime.h"

#include "common/log.h"
#include "common/process_cleanup.h"
#include "common/random.h"

void ModuleLoad() {
    InitLogMutex();   // cleaned up last
    InitLogIndent();
    InitRandomGenerator();
}

void ModuleUnload() { RunProcessCleanups(); }
