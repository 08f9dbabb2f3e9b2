// The host program: loads the module like the host application and runs one user command.
#include <cstdio>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/console.h"
#include "host/session.h"
#include "host/text.h"
#include "platform/file_io.h"
#include "platform/last_error.h"

namespace {

// Splits the command line into host options and a command, finds the command in kCommands, loads
// the module and runs the command on a HostSession that carries the module, the log handles and
// the remaining arguments. The module's error lines go to the scratch file of ModuleErrors, from
// which the reports take them, or to the user's log when there is no scratch file. The exit status
// is 2 for a bad command line, 3 when the module does not load, and otherwise the command's own.
struct CommandEntry {
    const char* name;
    HostCommand run;
    const char* help;
};

// Drives both the lookup in main and the usage text, so a new command needs just an entry here.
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
    bool quiet = false;
    std::vector<std::string> args;
};

void PrintUsage(FILE* out) {
    std::fputs("usage: run [--module PATH] [--error-log FILE] [--info-log FILE] [--trace-log FILE] [--quiet] COMMAND ...\n"
               "The module's error lines follow a failure's summary on stderr (--quiet: the summary alone);\n"
               "the log files get the module's lines in UTF-16LE.\n"
               "commands:\n",
               out);
    for (const CommandEntry& c : kCommands) std::fprintf(out, "  %s\n", c.help);
    // Files it makes go to build/, which ./run has made, so the source tree stays clean.
    std::fputs("example, from the top directory of the source tree:\n"
               "  ./run info tests/fixtures/example.mp3\n"
               "  ./run decode tests/fixtures/example.mp3 build/example.wav\n"
               "  cp tests/fixtures/example.mp3 build/copy.mp3 && ./run tags write build/copy.mp3 Title=Hello && ./run info build/copy.mp3\n",
               out);
}

// Host options count only before the command: the first argument that is not one starts args, and
// everything after it goes there untouched. With "--quiet tags delete a.mp3 --quiet" the first
// --quiet sets the flag and the second reaches the command as a tag name. A misspelt option
// therefore ends up as args[0] and is reported as an unknown command.
bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--quiet" && options.args.empty()) {
            options.quiet = true;
            continue;
        }
        std::string* target = a == "--module"      ? &options.modulePath
                              : a == "--error-log" ? &options.errorLog
                              : a == "--info-log"  ? &options.infoLog
                              : a == "--trace-log" ? &options.traceLog
                                                   : nullptr;
        if (target && options.args.empty()) {
            // The next argument is taken as the value whatever it looks like, even another option.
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
    // Null stands for "no log", both here and after a failed open, so a log that cannot be opened
    // does not stop the command.
    if (path.empty()) return nullptr;
    platform::HANDLE h = platform::CreateFileW(Utf16FromUtf8(path).c_str(), platform::GENERIC_WRITE,
                                               platform::FILE_SHARE_READ, nullptr, platform::CREATE_ALWAYS,
                                               platform::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (platform::IsValidHandle(h)) return h;
    PrintErrorLine("cannot open the log file " + path + " (error " + std::to_string(platform::GetLastError()) + ")");
    return nullptr;
}

// Testing for null is enough, because OpenLog turns an invalid handle into null.
void CloseLog(platform::HANDLE h) {
    if (h) platform::CloseHandle(h);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    // These point into the strings of arguments, which must stay alive and unchanged while argv is
    // in use. There is no closing null pointer, so argc alone marks the end.
    std::vector<char*> pointers;
    for (std::string& a : arguments) pointers.push_back(a.data());
    argc = int(pointers.size());
    argv = pointers.data();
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
        PrintErrorLine(error);
        return 3;
    }
    platform::HANDLE errorLog = OpenLog(options.errorLog);
    // Lives to the end of main, past UnloadModule, so the scratch file stays open as long as the
    // module is loaded.
    ModuleErrors errors;
    // Without its scratch file the module writes straight into the user's error log, unseen.
    if (!errors.Open(errorLog, error)) PrintErrorLine(error + ": the module's error lines are not shown");
    const platform::HANDLE moduleErrorLog = platform::IsValidHandle(errors.Handle()) ? errors.Handle() : errorLog;
    session.logs = {moduleErrorLog, OpenLog(options.infoLog), OpenLog(options.traceLog)};
    session.args.assign(options.args.begin() + 1, options.args.end());
    session.command = entry->name;
    session.errors = &errors;
    session.quiet = options.quiet;
    int rc = entry->run(session);
    // Unless quiet, shows lines no report has taken yet, for example after a command that
    // succeeded. Taking them also copies them into errorLog, so this comes before that log is
    // closed.
    ReportRemainingErrors(session);
    UnloadModule(session.module);
    CloseLog(errorLog);
    CloseLog(session.logs.infoLog);
    CloseLog(session.logs.traceLog);
    return rc;
}
