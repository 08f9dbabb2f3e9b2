// The three-handle log: indented trace lines, information and error messages.
#pragma once

#include "common/xstring.h"

struct HostLogContext;

void LogTrace(const char16_t* text, const HostLogContext* log, const char* functionName, bool endOfLine,
              const char16_t* prefix);
void LogInformation(const char16_t* text, const HostLogContext* log, const char* functionName);
void LogError(const char16_t* text, const HostLogContext* log, const char* functionName);
XString FormatLogLine(const char16_t* prefix, const char16_t* text, const char* functionName, bool endOfLine);

// Process-wide state, built first at load and cleaned up last at unload.
void InitLogMutex();
void InitLogIndent();
