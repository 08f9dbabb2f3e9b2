// How a command tells the user it failed: its own summary, then the module's reason.
#include "host/console.h"
#include "host/session.h"

namespace {

std::vector<std::string> TakeErrors(HostSession& session) {
    return session.errors ? session.errors->Take() : std::vector<std::string>{};
}

// "COMMAND: summary", then the lines (unless quiet): the first after ": ", others indented below.
void PrintReport(const HostSession& session, const std::string& summary, const std::vector<std::string>& lines) {
    std::string text = session.command + ": " + summary;
    for (size_t i = 0; i < lines.size() && !session.quiet; ++i) text += (i == 0 ? ": " : "\n  ") + lines[i];
    PrintErrorLine(text);
}

}  // namespace

int ReportFailure(HostSession& session, const std::string& summary, int status) {
    PrintReport(session, summary, TakeErrors(session));
    return status;
}

int ReportIfModuleErrors(HostSession& session, const std::string& summary) {
    const std::vector<std::string> lines = TakeErrors(session);
    if (lines.empty()) return 0;
    PrintReport(session, summary, lines);
    return 1;
}

int ReportModuleErrors(HostSession& session, const std::string& input) {
    return ReportIfModuleErrors(session, input + " may be damaged");
}

void ReportRemainingErrors(HostSession& session) {
    if (session.quiet) return;
    for (const std::string& line : TakeErrors(session)) PrintErrorLine(session.command + ": " + line);
}
