// Clean-ups that process-wide objects register at load; they run in reverse order at unload.
#pragma once

using ProcessCleanup = void (*)();

void RegisterProcessCleanup(ProcessCleanup cleanup);
void RunProcessCleanups();
