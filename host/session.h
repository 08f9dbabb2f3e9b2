// What every host command gets: the loaded module, the log handles and its arguments.
#pragma once

#include <string>
#include <vector>

#include "host/module.h"
#include "host/module_errors.h"

struct HostSession {
    Module module;
    HostLogContext logs{};
    std::vector<std::string> args;  // after the command name
    std::string command;
    ModuleErrors* errors = nullptr;  // the module's error lines, read back
    bool quiet = false;              // no module lines on stderr
};

// Prints "COMMAND: summary" on stderr with the module's error lines since the last report: the
// first after ": " on the same line, others on lines of their own; with quiet the summary alone.
// Answers status.
int ReportFailure(HostSession& session, const std::string& summary, int status = 1);
// After a command did its work: when the module logged errors meanwhile (a file cut short, a
// corrupt stretch), prints "COMMAND: INPUT may be damaged" with them as ReportFailure does and
// answers 1; otherwise prints nothing and answers 0.
int ReportModuleErrors(HostSession& session, const std::string& input);
// The same with a summary of the caller's.
int ReportIfModuleErrors(HostSession& session, const std::string& summary);
// Shows error lines that no failure report took (a command can succeed after the module
// reported an error), each as "COMMAND: line".
void ReportRemainingErrors(HostSession& session);

using HostCommand = int (*)(HostSession& session);

// The commands, one file each (host/command_*.cpp).
int CommandConfig(HostSession& session);
int CommandProbe(HostSession& session);
int CommandDecode(HostSession& session);
int CommandInfo(HostSession& session);
int CommandTags(HostSession& session);
int CommandQuery(HostSession& session);
