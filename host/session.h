// What every host command gets: the loaded module, the log handles and its arguments.
#pragma once

#include <string>
#include <vector>

#include "host/module.h"

struct HostSession {
    Module module;
    HostLogContext logs{};
    std::vector<std::string> args;  // after the command name
};

using HostCommand = int (*)(HostSession& session);

// The commands, one file each (host/command_*.cpp).
int CommandConfig(HostSession& session);
int CommandProbe(HostSession& session);
int CommandDecode(HostSession& session);
int CommandInfo(HostSession& session);
int CommandTags(HostSession& session);
int CommandQuery(HostSession& session);
