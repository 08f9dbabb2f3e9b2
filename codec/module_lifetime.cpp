// The one place that fixes the order of the module's process-wide objects.
#include "codec/module_lifetime.h"

#include "common/log.h"
#include "common/process_cleanup.h"

void ModuleLoad() {
    InitLogMutex();   // cleaned up last
    InitLogIndent();
}

void ModuleUnload() { RunProcessCleanups(); }
