// Log lines read back byte for byte from real files.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/host_log_context.h"
#include "common/log.h"
#include "support/log_file.h"
#include "support/temp_dir.h"

namespace {

// UTF-16LE bytes of an ASCII text, as the log writes them.
std::string Wide(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        // The zero after each character is the high byte of its UTF-16 unit, so "x" becomes the
        // two bytes 78 00. This holds for ASCII; a byte above 7F would need care, as the expected
        // text in FunctionNamesAreAnsiText shows.
        out += c;
        out += '\0';
    }
    return out;
}

// Gives each test three log files of its own in a fresh directory. The open-line state and the
// indentation depth live outside the context and outlast a test, which is why SetUp resets them as
// well as opening files.
class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        context.errorLog = Open("error.log");
        context.infoLog = Open("info.log");
        context.traceLog = Open("trace.log");
        // Another test may have left the shared state mid-line or indented; end the line and
        // unwind to depth 0 before the files are read.
        HostLogContext off{nullptr, nullptr, nullptr};
        // Empty text with the end-of-line argument true closes a line that an earlier test left
        // open. It must come before the exit markers, since a continued piece is not treated as
        // the start of a line.
        LogTrace(u"", &off, nullptr, true, u"");
        // An exit at depth 0 leaves the depth at 0, so surplus exits do no harm and up to 64
        // leftover levels are unwound.
        for (int i = 0; i < 64; ++i) LogTrace(u"<-<-", &off, nullptr, true, nullptr);
    }
    // The tests read the files while these handles are still open, so they also depend on written
    // lines being visible before the close.
    void TearDown() override {
        for (platform::HANDLE h : {context.errorLog, context.infoLog, context.traceLog})
            platform::CloseHandle(h);
    }
    platform::HANDLE Open(const char* name) { return CreateLogFile(dir.File(name)); }
    std::string Read(const char* name) { return ReadWholeFile(dir.File(name)); }

    TempDir dir;
    HostLogContext context{};
};

// An entry marker is written at the current depth and then raises it; an exit marker lowers the
// depth first. So A's two markers stand at 0 spaces, B's at 2, and the plain line between them at
// 4.
TEST_F(LogFiles, NestedMarkersIndentByTwoSpaces) {
    LogTrace(u"->->", &context, "A", true, nullptr);
    LogTrace(u"->->", &context, "B", true, nullptr);
    LogTrace(u"x", &context, nullptr, true, nullptr);
    LogTrace(u"<-<-", &context, "B", true, nullptr);
    LogTrace(u"<-<-", &context, "A", true, nullptr);
    EXPECT_EQ(Read("trace.log"), Wide("->->  [A]\r\n"
                                      "  ->->  [B]\r\n"
                                      "    x\r\n"
                                      "  <-<-  [B]\r\n"
                                      "<-<-  [A]\r\n"));
    EXPECT_EQ(Read("info.log"), "");
    EXPECT_EQ(Read("error.log"), "");
}

TEST_F(LogFiles, PiecesFormOneLineAndOnlyTheFirstIsIndented) {
    LogTrace(u"->->", &context, "F", true, nullptr);
    // The false argument leaves the line open. The next call therefore adds "42" straight after
    // "label: ", without indentation, and its function name closes the joined line.
    LogTrace(u"label: ", &context, nullptr, false, nullptr);
    LogTrace(u"42", &context, "F", true, nullptr);
    LogTrace(u"<-<-", &context, "F", true, nullptr);
    EXPECT_EQ(Read("trace.log"), Wide("->->  [F]\r\n"
                                      "  label: 42  [F]\r\n"
                                      "<-<-  [F]\r\n"));
}

TEST_F(LogFiles, MarkersAreTheFirstFourCharacters) {
    LogTrace(u"<-<-", &context, nullptr, true, nullptr);  // unbalanced exit at depth 0
    // Text after the marker does not matter: "->->x" raises the depth to 1, so "->-", which is too
    // short to be a marker, is plain text indented by two spaces. "<-<-y" brings the depth back to
    // 0 and "z" starts at the margin.
    LogTrace(u"->->x", &context, nullptr, true, nullptr);
    LogTrace(u"->-", &context, nullptr, true, nullptr);
    LogTrace(u"<-<-y", &context, nullptr, true, nullptr);
    LogTrace(u"z", &context, nullptr, true, nullptr);
    EXPECT_EQ(Read("trace.log"), Wide("<-<-\r\n->->x\r\n  ->-\r\n<-<-y\r\nz\r\n"));
}

TEST_F(LogFiles, ErrorAndInformationGoToTwoLogs) {
    // Inside a traced function: the prefix takes the place of the indentation.
    LogTrace(u"->->", &context, "clDecoder::Open", true, nullptr);
    // One call writes two lines: the trace log gets the text with its "*** Error: " prefix, the
    // error log gets the text without it. Both carry the function name, and neither is indented
    // although the depth is 1.
    LogError(u"Error allocating memory.", &context, "clDecoder::Open");
    // With a null function name the line ends after the text, with no brackets.
    LogInformation(u"note", &context, nullptr);
    LogTrace(u"<-<-", &context, "clDecoder::Open", true, nullptr);
    EXPECT_EQ(Read("trace.log"), Wide("->->  [clDecoder::Open]\r\n"
                                      "*** Error: Error allocating memory.  [clDecoder::Open]\r\n"
                                      "*** Information: note\r\n"
                                      "<-<-  [clDecoder::Open]\r\n"));
    EXPECT_EQ(Read("error.log"), Wide("Error allocating memory.  [clDecoder::Open]\r\n"));
    EXPECT_EQ(Read("info.log"), Wide("note\r\n"));
}

TEST_F(LogFiles, FunctionNamesAreAnsiText) {
    LogError(u"e", &context, "caf\xE9");
    std::string expected = Wide("e  [caf");
    // The length is given because the zero high byte would otherwise end the literal. The single
    // byte E9 must come out as the unit 00E9, that is E9 00, and not be read as UTF-8.
    expected += std::string("\xE9\0", 2);
    expected += Wide("]\r\n");
    EXPECT_EQ(Read("error.log"), expected);
}

TEST_F(LogFiles, SwitchedOffLogsStillTrackIndentation) {
    // Mixes null and invalid handles, since both have to count as a log that is switched off.
    HostLogContext off{nullptr, platform::InvalidHandle(), nullptr};
    LogTrace(u"->->", &off, "A", true, nullptr);
    LogInformation(u"hidden", &off, "A");
    // The entry marker went to the context without logs, yet this line is indented by two spaces:
    // the depth is shared by all contexts and not kept per file.
    LogTrace(u"inside", &context, nullptr, true, nullptr);
    LogTrace(u"<-<-", &off, "A", true, nullptr);
    LogTrace(u"outside", &context, nullptr, true, nullptr);
    // An unfinished piece that went nowhere still leaves the line open: the next piece is
    // a continuation and gets no indentation.
    LogTrace(u"->->", &off, "B", true, nullptr);
    LogTrace(u"label: ", &off, nullptr, false, nullptr);
    LogTrace(u"value", &context, nullptr, true, nullptr);
    LogTrace(u"<-<-", &off, "B", true, nullptr);
    // "value" has no indentation although B's entry raised the depth to 1, because "label: " had
    // already opened the line.
    EXPECT_EQ(Read("trace.log"), Wide("  inside\r\noutside\r\nvalue\r\n"));
    EXPECT_EQ(Read("info.log"), "");
}

TEST_F(LogFiles, ConcurrentLinesStayWhole) {
    constexpr int kThreads = 8, kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            // The threads' texts differ in one letter, A to H, and have equal length, so the file
            // can be cut into fixed-size records afterwards.
            std::u16string text = u"thread " + std::u16string(1, char16_t(u'A' + t)) + u" line";
            for (int i = 0; i < kLines; ++i) LogTrace(text.c_str(), &context, nullptr, true, nullptr);
        });
    }
    for (auto& th : threads) th.join();
    std::string log = Read("trace.log");
    std::string line = Wide("thread A line\r\n");
    // A line is 15 characters or 30 bytes, so 8 threads with 2000 lines make 480000 bytes.
    // Checking the total first keeps the substr loop on whole records.
    ASSERT_EQ(log.size(), line.size() * kThreads * kLines);
    std::vector<int> perThread(kThreads);
    for (size_t pos = 0; pos < log.size(); pos += line.size()) {
        std::string got = log.substr(pos, line.size());
        // The letter is the eighth character, after the seven of "thread ", so its low byte is at
        // offset 7 * 2 = 14.
        int t = got[14] - 'A';
        // The range check also protects perThread, which is indexed by this value below.
        ASSERT_TRUE(t >= 0 && t < kThreads) << "torn line at byte " << pos;
        std::string want = line;
        want[14] = char('A' + t);
        ASSERT_EQ(got, want) << "torn line at byte " << pos;
        ++perThread[size_t(t)];
    }
    // Whole lines and a correct total could still hide one thread's line written twice in place of
    // another's; the counts per thread rule that out.
    for (int count : perThread) EXPECT_EQ(count, kLines);
}

}  // namespace
