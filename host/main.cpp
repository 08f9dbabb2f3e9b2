// The host program: loads the module like the host application and runs one user command.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/session.h"

namespace {

struct CommandEntry {
    const char* name;
    HostCommand run;
    const char* help;
};

constexpr CommandEntry kCommands[] = {
    {"probe", CommandProbe, "probe                       create and destroy a decoder"},
    {"config", CommandConfig, "config get KEY NAME | set KEY NAME dword:N|TEXT  read or set a per-user registry value"},
    {"decode", CommandDecode, "decode [--feed [--chunk N]] [--float] [--range START END] [--seek FRAME] INPUT OUTPUT.wav|-"},
    {"info", CommandInfo, "info [--json] INPUT         audio info, tags and audio properties of a file"},
    {"tags", CommandTags, "tags write FILE NAME=VALUE... | tags delete FILE [NAME...]  write (NAME=@PATH: file bytes) or delete tags"},
    {"query", CommandQuery, "query [KEY [INDEX [CHOICE]]] list every query table, or ask one query"},
};

struct Options {
    std::string modulePath;
    std::string errorLog, infoLog, traceLog;
    std::vector<std::string> args;
};

void PrintUsage(FILE* out) {
    std::fputs("usage: run [--module PATH] [--error-log FILE] [--info-log FILE] [--trace-log FILE] COMMAND ...\n"
               "commands:\n",
               out);
    for (const CommandEntry& c : kCommands) std::fprintf(out, "  %s\n", c.help);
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) return 2;
    if (options.args.empty()) {
        PrintUsage(stdout);
        return 0;
    }
    const CommandEntry* entry = nullptr;
    for (const CommandEntry& c : kCommands)
        if (options.args[0] == c.name) entry = &c;
    if (!entry) {
        std::fprintf(stderr, "unknown command: %s\n", options.args[0].c_str());
        PrintUsage(stderr);
        return 2;
    }
    HostSession session;
    std::string error;
    if (!LoadModule(options.modulePath, session.module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 3;
    }
    session.logs = {OpenLog(options.errorLog), OpenLog(options.infoLog), OpenLog(options.traceLog)};
    session.args.assign(options.args.begin() + 1, options.args.end());
    int rc = entry->run(session);
    UnloadModule(session.module);
    CloseLog(session.logs.errorLog);
    CloseLog(session.logs.infoLog);
    CloseLog(session.logs.traceLog);
    return rc;
}
