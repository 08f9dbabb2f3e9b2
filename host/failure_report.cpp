// How a command tells the user it failed: its own summary, then the module's reason.
#include <cstdio>

#include "host/session.h"

namespace {

std::vector<std::string> TakeErrors(HostSession& session) {
    std::vector<std::string> lines = session.errors ? session.errors->Take() : std::vector<std::string>{};
    if (session.quiet) lines.clear();
    return lines;
}

}  // namespace

int ReportFailure(HostSession& session, const std::string& summary, int status) {
    const std::vector<std::string> lines = TakeErrors(session);
    std::string text = session.command + ": " + summary;
    for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? ": " : "\n  ") + lines[i];
    std::fprintf(stderr, "%s\n", text.c_str());
    return status;
}

void ReportRemainingErrors(HostSession& session) {
    for (const std::string& line : TakeErrors(session)) std::fprintf(stderr, "%s: %s\n", session.command.c_str(), line.c_str());
}
