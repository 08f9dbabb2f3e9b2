// The three-handle log: indented trace lines, information and error messages.
#pragma once

#include "common/xstring.h"

struct HostLogContext;

void LogTrace(const char16_t* text, const HostLogContext* log, const char* functionName, bool endOfLine,
              const char16_t* prefix);
void LogInformation(const char16_t* text, const HostLogContext* log, const char* functionName);
void LogError(const char16_t* text, const HostLogContext* log, const char* functionName);
XString FormatLogLine(const char16_t* prefix, const char16_t* text, const char* functionName, bool endOfLine);

// A traced function's entry line and the nesting it opens. Exit writes the exit line; a return
// that writes none (as some early returns do) still gives back the two spaces of its entry, so
// the shared indentation is where it was before the call whatever path the function took.
class TraceScope {
public:
    TraceScope(const HostLogContext* log, const char* functionName);
    ~TraceScope();
    void Exit();
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    const HostLogContext* log;
    const char* functionName;
    bool open = true;
};

// Process-wide state, built first at load and cleaned up last at unload.
void InitLogMutex();
void InitLogIndent();
