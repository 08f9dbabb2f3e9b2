// The trace log over a long run in one process: every traced function gives back its nesting on
// whatever path it returns, so the thousandth Open traces exactly as the first did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/host_records.h"
#include "platform/handle_io.h"
#include "support/byte_builders.h"
#include "support/loaded_module.h"
#include "support/log_file.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

// The trace log's lines as ASCII (its text is ASCII here), CR LF removed.
std::vector<std::string> TraceLines(const std::string& bytes) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char c = bytes[i];
        if (c == '\n') {
            lines.back().pop_back();  // the CR
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    lines.pop_back();
    return lines;
}

constexpr const char* kOpenEntry = "->->  [clDecoder::Open]";
constexpr const char* kOpenExit = "<-<-  [clDecoder::Open]";

TEST(TraceIndent, HundredsOfFailedAndFeedOpensLeaveItWhereItStarted) {
    TempDir dir;
    const std::string silence = dir.File("silence.mp3");  // no frame: the stream set-up fails
    WriteWholeFile(silence, std::string(4096, '\0'));
    const std::string fixture = testbytes::FixturePath("lame_cbr128.mp3");
    platform::HANDLE trace = CreateLogFile(dir.File("trace.txt"));
    ASSERT_TRUE(platform::IsValidHandle(trace));
    constexpr int kRounds = 100;
    {
        LoadedModule module;
        HostLogContext logs{nullptr, nullptr, trace};
        void* decoder = module.Create(&logs);
        auto open = [&](const std::string& path, uint32_t flags) {
            const std::u16string wide = Wide(path);
            OpenParams o{};
            o.path = wide.c_str();
            o.flags = flags;
            return module.Open(decoder, &o);
        };
        ASSERT_EQ(open(fixture, OPEN_DECODE | OPEN_AUDIOINFO), 1);
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(open(dir.File("missing.mp3"), OPEN_DECODE), 0);
            EXPECT_EQ(open(silence, OPEN_DECODE | OPEN_AUDIOINFO), 0);
            EXPECT_EQ(open("", OPEN_FEED), 1);
            CommandParams c{};
            c.text = u"";  // IDTags without a blob: the writer returns at once
            EXPECT_EQ(module.Set(decoder, u"IDTags", &c), 0);
        }
        ASSERT_EQ(open(fixture, OPEN_DECODE | OPEN_AUDIOINFO), 1);
        module.Destroy(decoder);
    }
    platform::CloseHandle(trace);
    const std::vector<std::string> lines = TraceLines(ReadWholeFile(dir.File("trace.txt")));

    // The log split at each Open's entry line: the first Open, then three a round, then the last.
    std::vector<std::vector<std::string>> opens;
    int exits = 0;
    for (const std::string& line : lines) {
        if (line == kOpenEntry) opens.emplace_back();
        ASSERT_FALSE(opens.empty()) << line;
        opens.back().push_back(line);
        exits += line == kOpenExit;
    }
    ASSERT_EQ(opens.size(), size_t(2 + 3 * kRounds));
    // The early returns still write no exit line: only the two whole Opens do.
    EXPECT_EQ(exits, 2);
    for (int i = 1; i < kRounds; ++i)
        for (int kind = 0; kind < 3; ++kind)
            ASSERT_EQ(opens[size_t(1 + 3 * i + kind)], opens[size_t(1 + kind)]) << "round " << i << ", Open " << kind;
    EXPECT_EQ(opens.back(), opens.front());
    EXPECT_EQ(opens.front().back(), kOpenExit);
}

}  // namespace
