// The DLL entry point. The process-wide objects are built and cleaned up by the load and unload
// hooks in exports.cpp, which the runtime runs at process attach and detach; this only reports success.
extern "C" int __stdcall DllMain(void*, unsigned long, void*) { return 1; }
