// The host program: loads the module like the host application and runs one user command.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/module.h"

namespace {

struct Options {
    std::string modulePath;
    std::string errorLog, infoLog, traceLog;
    std::vector<std::string> args;
};

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: run [--module PATH] [--error-log FILE] [--info-log FILE] [--trace-log FILE] COMMAND ...\n"
        "commands:\n"
        "  probe                     create and destroy a decoder\n",
        out);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string* target = a == "--module"      ? &options.modulePath
                              : a == "--error-log" ? &options.errorLog
                              : a == "--info-log"  ? &options.infoLog
                              : a == "--trace-log" ? &options.traceLog
                                                   : nullptr;
        if (target && options.args.empty()) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                return false;
            }
            *target = argv[++i];
        } else {
            options.args.push_back(a);
        }
    }
    if (options.modulePath.empty()) options.modulePath = DefaultModulePath();
    return true;
}

// Opens a log file for the module; the host owns and closes it.
platform::HANDLE OpenLog(const std::string& path) {
    if (path.empty()) return nullptr;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "cannot open the log file %s: %s\n", path.c_str(), std::strerror(errno));
        return nullptr;
    }
    return platform::HandleFromDescriptor(fd);
}

void CloseLog(platform::HANDLE h) {
    if (h) ::close(platform::DescriptorFromHandle(h));
}

int Probe(const Module& module, const HostLogContext& logs) {
    void* decoder = module.Create(&logs);
    if (!decoder) {
        std::fprintf(stderr, "Create failed\n");
        return 1;
    }
    module.Destroy(decoder);
    std::puts("created and destroyed a decoder");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    if (options.args.empty()) {
        PrintUsage(stdout);
        return 0;
    }
    Module module;
    std::string error;
    if (!LoadModule(options.modulePath, module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    HostLogContext logs{OpenLog(options.errorLog), OpenLog(options.infoLog), OpenLog(options.traceLog)};
    const std::string& command = options.args[0];
    int rc;
    if (command == "probe") {
        rc = Probe(module, logs);
    } else {
        std::fprintf(stderr, "unknown command: %s\n", command.c_str());
        PrintUsage(stderr);
        rc = 2;
    }
    UnloadModule(module);
    CloseLog(logs.errorLog);
    CloseLog(logs.infoLog);
    CloseLog(logs.traceLog);
    return rc;
}
