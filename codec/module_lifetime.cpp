// The one place that fixes the order of the module's process-wide objects.
#include "codec/module_lifetime.h"

#include "common/locale_numbers.h"
#include "common/log.h"
#include "common/net/xtcpsocket.h"
#include "common/process_cleanup.h"
#include "common/random.h"
#include "common/registry.h"

void ModuleLoad() {
    InitLogMutex();   // cleaned up last
    InitLogIndent();
    InitNumberFormatFlag();  // registers no clean-up
    InitRandomGenerator();
    InitRegistryString();
    InitWinsock();  // cleaned up first
}

void ModuleUnload() { RunProcessCleanups(); }
