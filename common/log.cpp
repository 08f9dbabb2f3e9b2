// Log lines as UTF-16LE under one process-wide mutex with a shared indentation.
#include "common/log.h"

#include "common/host_log_context.h"
#include "common/process_cleanup.h"
#include "platform/handle_io.h"
#include "platform/last_error.h"
#include "platform/sync.h"

namespace {

// Builds log lines as text and writes them to the handles of a HostLogContext, with one nesting
// indent kept for the whole process. LogTrace works inside WithLogLock, since logIndent and
// lineFinished are shared, and TraceScope opens and closes a nesting level through it.
// LogInformation and LogError go through LogMessage, which writes a prefixed trace line and then a
// copy without the prefix to a second handle. InitLogIndent must run before the first trace,
// because LogTrace dereferences logIndent without a test.
struct XMutex {
    platform::HANDLE handle = nullptr;
    bool locked = false;
    bool alreadyExisted = false;

    void Close() {
        if (handle) {
            platform::CloseMutex(handle);
            handle = nullptr;
            locked = false;
        }
    }
};

XMutex logMutex;
XString* logIndent = nullptr;
// Whether the last traced piece ended its line, so that the next one starts with the indentation.
bool lineFinished = false;

void DestroyLogMutex() { logMutex.Close(); }

void DestroyLogIndent() {
    delete logIndent;
    // Cleared so that InitLogIndent can build a new one and a repeated cleanup deletes null, which
    // does nothing.
    logIndent = nullptr;
}

bool StartsWith(const char16_t* text, const char16_t* marker) {
    // A text shorter than the marker fails at its own terminator, so nothing past it is read.
    for (int i = 0; marker[i]; ++i)
        if (text[i] != marker[i]) return false;
    return true;
}

void WriteLine(platform::HANDLE handle, const XString& line) {
    if (!platform::IsValidHandle(handle)) return;
    // char16_t units are written in host order, which is little-endian on every target.
    platform::DWORD written = 0;
    platform::WriteFile(handle, line.Data(), platform::DWORD(line.Length()) * 2, &written, nullptr);
}

// Runs body under the log's mutex; a missing mutex means no locking.
template <typename Body>
void WithLogLock(Body body) {
    if (logMutex.handle) {
        platform::WaitForSingleObject(logMutex.handle, platform::INFINITE_WAIT);
        logMutex.locked = true;
    }
    body();
    if (logMutex.handle) {
        logMutex.locked = false;
        platform::ReleaseMutex(logMutex.handle);
    }
}

// One nesting level less, never below empty.
void ShrinkIndent(XString& indent) {
    for (int i = 0; i < 2 && !indent.IsEmpty(); ++i) indent.Delete(indent.Length(), indent.Length());
}

void LogMessage(const char16_t* text, const HostLogContext* log, const char* functionName, const char16_t* prefix,
                platform::HANDLE second) {
    LogTrace(text, log, functionName, true, prefix);
    WriteLine(second, FormatLogLine(u"", text, functionName, true));
}

}  // namespace

void InitLogMutex() {
    platform::SetLastError(0);
    // Without a name the mutex is private to this process, and it starts unowned.
    logMutex.handle = platform::CreateMutexW(nullptr, 0, nullptr);
    logMutex.alreadyExisted = platform::GetLastError() == platform::ERROR_ALREADY_EXISTS;
    RegisterProcessCleanup(DestroyLogMutex);
}

void InitLogIndent() {
    if (!logIndent) logIndent = new XString;
    RegisterProcessCleanup(DestroyLogIndent);
}

XString FormatLogLine(const char16_t* prefix, const char16_t* text, const char* functionName, bool endOfLine) {
    XString line(prefix);
    line += text;
    if (!endOfLine) return line;
    if (functionName) {
        line += u"  [";
        line += XString(functionName, false);
        line += u"]";
    }
    line += u"\r\n";
    return line;
}

void LogTrace(const char16_t* text, const HostLogContext* log, const char* functionName, bool endOfLine,
              const char16_t* prefix) {
    WithLogLock([&] {
        XString& indent = *logIndent;
        // Shrinking before the write and growing after it puts a call's entry and exit in one
        // column: with two spaces of indent, "->->" is written at two, inner lines at four and
        // "<-<-" at two again.
        if (StartsWith(text, u"<-<-")) ShrinkIndent(indent);
        // A given prefix replaces the indentation; a piece that continues an unfinished line gets
        // neither.
        const char16_t* piecePrefix = prefix ? prefix : (lineFinished ? indent.Data() : u"");
        XString piece = FormatLogLine(piecePrefix, text, functionName, endOfLine);
        if (log) WriteLine(log->traceLog, piece);
        if (StartsWith(text, u"->->")) indent += u"  ";
        lineFinished = endOfLine;
    });
}

TraceScope::TraceScope(const HostLogContext* log, const char* functionName) : log(log), functionName(functionName) {
    LogTrace(u"->->", log, functionName, true, nullptr);
}

void TraceScope::Exit() {
    if (!open) return;
    // Cleared so that neither a second Exit nor the destructor takes away another level.
    open = false;
    LogTrace(u"<-<-", log, functionName, true, nullptr);
}

TraceScope::~TraceScope() {
    if (open) WithLogLock([] { ShrinkIndent(*logIndent); });
}

void LogInformation(const char16_t* text, const HostLogContext* log, const char* functionName) {
    LogMessage(text, log, functionName, u"*** Information: ", log ? log->infoLog : nullptr);
}

void LogError(const char16_t* text, const HostLogContext* log, const char* functionName) {
    LogMessage(text, log, functionName, u"*** Error: ", log ? log->errorLog : nullptr);
}
