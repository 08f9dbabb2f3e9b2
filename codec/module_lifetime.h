// Building and tearing down the module's process-wide objects.
#pragma once

// Builds the process-wide objects in their fixed order; each registers its clean-up.
void ModuleLoad();
// Runs the clean-ups in reverse order of registration.
void ModuleUnload();
