// The platform's Win32 file calls, the same on Windows and on the POSIX stand-in: refusals,
// transfers and their injected failures, directories.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault_plan.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "support/open_path.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

using namespace platform;

TEST(CreateFile, RefusesDirectoriesMissingParentsAndEmptyPaths) {
    TempDir dir;
    for (DWORD access : {GENERIC_READ, GENERIC_READ | GENERIC_WRITE}) {
        EXPECT_FALSE(IsValidHandle(OpenPath(dir.Path(), access, OPEN_EXISTING)));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_FALSE(IsValidHandle(OpenPath(dir.File("no/such"), GENERIC_READ, OPEN_ALWAYS)));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(IsValidHandle(OpenPath("", GENERIC_READ, OPEN_ALWAYS)));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// A FIFO without a writer opens at once, as a pipe does on Windows, and its reads block again
// afterwards; GetFileType tells files on disk from pipes and devices.
TEST(FileTransfers, ShortReadAtTheEndAndCutAtThePointer) {
    TempDir dir;
    std::string path = dir.File("r");
    WriteWholeFile(path, "abcdefgh");
    HANDLE h = OpenPath(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    ASSERT_TRUE(IsValidHandle(h));
    char buffer[16] = {};
    DWORD got = 0;
    SetLastError(0);
    SetFilePointer(h, 5, nullptr, FILE_BEGIN);
    EXPECT_TRUE(ReadFile(h, buffer, 16, &got, nullptr));
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buffer, 3), "fgh");
    EXPECT_TRUE(ReadFile(h, buffer, 16, &got, nullptr));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(GetLastError(), 0u);
    SetFilePointer(h, 3, nullptr, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(ReadWholeFile(path), "abc");
    SetFilePointer(h, 6, nullptr, FILE_BEGIN);
    EXPECT_TRUE(SetEndOfFile(h));
    EXPECT_EQ(ReadWholeFile(path), std::string("abc\0\0\0", 6));
    CloseHandle(h);
}

// One call of the kind under test on h; moved is the byte count it reports (4 for seek and cut).
BOOL CallOfKind(FaultCall call, HANDLE h, DWORD& moved) {
    char buffer[4] = {};
    moved = 4;
    switch (call) {
        case FaultCall::kRead:
            SetFilePointer(h, 0, nullptr, FILE_BEGIN);
            return ReadFile(h, buffer, 4, &moved, nullptr);
        case FaultCall::kWrite:
            SetFilePointer(h, 0, nullptr, FILE_BEGIN);
            return WriteFile(h, "abcd", 4, &moved, nullptr);
        case FaultCall::kSeek:
            return SetFilePointer(h, 3, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
        case FaultCall::kSetEndOfFile:
            SetFilePointer(h, 10, nullptr, FILE_BEGIN);
            return SetEndOfFile(h);
    }
    return 0;
}

// The fault plan: the nth call of one kind fails (once or from then on) or moves half its
// bytes; other kinds and spared handles go through, and every call is counted.
TEST(FileTransfers, FaultPlanFailsOrShortensTheChosenCall) {
    TempDir dir;
    const std::string path = dir.File("p");
    WriteWholeFile(path, "0123456789");
    HANDLE h = OpenPath(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    HANDLE spared = OpenPath(dir.File("log"), GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(IsValidHandle(h) && IsValidHandle(spared));
    struct Case {
        FaultCall call;
        FaultMode mode;
        const char* results;  // per call of the kind: '+' works, '-' fails, 's' short
        DWORD error;
    } cases[] = {
        {FaultCall::kRead, FaultMode::kOnce, "+-+", ERROR_READ_FAULT},
        {FaultCall::kRead, FaultMode::kFromThenOn, "+--", ERROR_READ_FAULT},
        {FaultCall::kRead, FaultMode::kShort, "+s+", 0},
        {FaultCall::kWrite, FaultMode::kOnce, "+-+", ERROR_WRITE_FAULT},
        {FaultCall::kWrite, FaultMode::kShort, "+s+", 0},
        {FaultCall::kSeek, FaultMode::kFromThenOn, "+--", ERROR_SEEK},
        {FaultCall::kSetEndOfFile, FaultMode::kOnce, "+-+", ERROR_WRITE_FAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.call));
        FaultPlan plan;
        plan.call = c.call;
        plan.nth = 2;
        plan.mode = c.mode;
        plan.spared = {spared};
        ArmFaultPlan(plan);
        for (const char* r = c.results; *r; ++r) {
            DWORD moved = 0;
            SetLastError(0);
            const BOOL ok = CallOfKind(c.call, h, moved);
            EXPECT_EQ(ok != 0, *r != '-') << r - c.results;
            if (*r == '-') {
                EXPECT_EQ(GetLastError(), c.error);
            } else {
                EXPECT_EQ(moved, *r == 's' ? 2u : 4u);
            }
            EXPECT_TRUE(WriteFile(spared, "x", 1, &moved, nullptr)) << "a spared handle never fails";
        }
        EXPECT_EQ(FaultCallsSeen(c.call), 3u);
        DisarmFaultPlan();
    }
    CloseHandle(h);
    CloseHandle(spared);
}

TEST(FileTransfers, InjectedWriteFailureStopsAfterTheBudget) {
    TempDir dir;
    std::string path = dir.File("w");
    HANDLE h = OpenPath(path, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(IsValidHandle(h));
    FailWritesAfter(5);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    EXPECT_FALSE(WriteFile(h, "defgh", 5, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    EXPECT_EQ(written, 2u);
    EXPECT_FALSE(WriteFile(h, "i", 1, &written, nullptr));
    EXPECT_TRUE(WriteFile(h, "", 0, &written, nullptr));
    FailWritesAfter(-1);
    EXPECT_TRUE(WriteFile(h, "z", 1, &written, nullptr));
    CloseHandle(h);
    EXPECT_EQ(ReadWholeFile(path), "abcdez");
}

TEST(FileNames, CreateDirectoryReportsExistingAndMissingParents) {
    TempDir dir;
    EXPECT_TRUE(CreateDirectoryW(Wide(dir.File("d")).c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(Wide(dir.File("d")).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_FALSE(CreateDirectoryW(Wide(dir.File("x/y")).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
