// XFile: long paths, exact reads and writes, resizing, and tail moves checked against a Python
// model, also with writes that fail part-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>
#include <string>

#include "common/xfile.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "support/run_python.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

using platform::GENERIC_READ;
using platform::GENERIC_WRITE;

// The standard fixes mt19937's output, so the same n and seed give the same bytes on each run and
// a failing case can be repeated.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(gen());
    return bytes;
}

bool OpenRW(XFile& file, const std::string& path) {
    return file.Open(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, platform::OPEN_EXISTING);
}

// Runs the script on `path` with the cases given one per line ("from delta out") and
// answers whether Python wrote every expected file.
const char kShiftModel[] = R"PY(
import sys
for line in sys.stdin:
    src, start, delta, out = line.split()
    start, delta = int(start), int(delta)
    data = open(src, 'rb').read()
    size = len(data)
    # The tail moves by delta; what lay in the gap of a grow stays, new space is zeros.
    moved = bytearray(data) + bytearray(max(delta, 0))
    moved[start + delta:size + delta] = data[start:]
    del moved[size + delta:]
    open(out, 'wb').write(moved)
)PY";

// The absolute form the prefix goes in front of.
std::u16string FullPath(const std::u16string& path) {
    // The buffer must hold the whole path and its terminator. GetFullPathNameW then returns the
    // length without the terminator, and the resize cuts the string to it.
    std::u16string full(4096, u'\0');
    full.resize(platform::GetFullPathNameW(path.c_str(), platform::DWORD(full.size()), full.data(), nullptr));
    return full;
}

// The prefix comes once the length reaches the limit: 259 characters stay as they are under 260,
// 260 get it, and 250 get it under 248 but not under 260. Names that begin with two backslashes
// come back unchanged even past the limit.
TEST(MakeLongPath, PrefixesFromTheLimitOnButNeverDoubleBackslashNames) {
    std::u16string p259(259, u'a'), p260(260, u'a'), p250(250, u'a');
    struct Case {
        std::u16string path;
        int32_t limit;
        bool prefixed;
    } cases[] = {
        {p259, 260, false}, {p260, 260, true},  {p250, 260, false}, {p250, 248, true},
        {u"\\\\" + p260, 260, false}, {u"\\\\?\\" + p260, 260, false}, {u"C:\\x", 4, true},
    };
    for (const Case& c : cases) {
        XString result = MakeLongPath(c.path.c_str(), c.limit);
        // Behind the prefix Windows no longer resolves relative parts, so the path has to be
        // absolute already.
        std::u16string expected = c.prefixed ? u"\\\\?\\" + FullPath(c.path) : c.path;
        EXPECT_EQ(std::u16string(result.Data()), expected) << c.path.size() << " limit " << c.limit;
    }
    EXPECT_TRUE(MakeLongPath(u"", 0).IsEmpty());
    EXPECT_EQ(std::u16string(XString(p260.c_str()).ToLongPath(260).Data()), u"\\\\?\\" + FullPath(p260));
}

TEST(XFile, OpensALongRelativePathWithDotsThroughItsAbsoluteForm) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("sub"));
    // The current directory belongs to the whole process. It is put back before ASSERT_TRUE, which
    // on failure leaves the test at once and would strand later tests in the wrong directory.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    // Each "/sub/.." adds 7 characters and leads back to the same directory. The loop ends at 1 +
    // 43 * 7 = 302 characters, and the file name makes it 313.
    std::string relative = ".";
    while (relative.size() < 300) relative += "/sub/..";
    relative += "/./file.bin";
    XFile file;
    const bool opened = file.Open(Wide(relative).c_str(), GENERIC_READ | GENERIC_WRITE, platform::CREATE_ALWAYS);
    if (opened) file.Write("long", 4, XFile::kWriteAtStart);
    file.Close();
    std::filesystem::current_path(before);
    ASSERT_TRUE(opened) << relative.size() << " characters";
    EXPECT_EQ(ReadWholeFile(dir.File("file.bin")), "long");
}

TEST(XFile, OpensPathsPastTheWin32LimitThroughThePrefix) {
    TempDir dir;
    std::string path = dir.Path();
    while (path.size() < 300) {
        path += "/" + std::string(60, 'd');
        std::filesystem::create_directory(path);
    }
    path += "/file.bin";
    XFile file;
    ASSERT_TRUE(file.Open(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, platform::CREATE_ALWAYS));
    EXPECT_TRUE(file.Write("long", 4, XFile::kWriteAtStart));
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), "long");
}

TEST(XFile, EmptyPathsAndClosedHandlesFailQuietly) {
    XFile file;
    EXPECT_FALSE(file.Open(u"", GENERIC_READ, platform::OPEN_ALWAYS));
    // Open marks the object as owner even when it fails, so ownsHandle alone doesn't say that a
    // file is open.
    EXPECT_TRUE(file.ownsHandle);
    char buffer[4];
    bool failed = false;
    EXPECT_EQ(file.Read(buffer, 4, &failed), 0u);
    EXPECT_TRUE(failed);
    EXPECT_FALSE(file.Write("x", 1, XFile::kWriteAtCurrent));
    EXPECT_TRUE(file.Write(nullptr, 0, XFile::kWriteAtCurrent)) << "nothing to write is success";
    EXPECT_FALSE(file.Write(nullptr, 1, XFile::kWriteAtCurrent));
    EXPECT_EQ(file.Tell(), -1);
    EXPECT_FALSE(file.IsAtEnd());
    EXPECT_FALSE(file.SetSize(10));
    EXPECT_FALSE(file.ShiftTail(0, 10));
    EXPECT_FALSE(file.Seek(0, platform::FILE_BEGIN));
    EXPECT_EQ(file.Size(), -1);
}

TEST(XFile, SeekFromEitherEndAndRefusesToGoBeforeTheStart) {
    TempDir dir;
    std::string path = dir.File("seek");
    WriteWholeFile(path, "0123456789");
    XFile file;
    ASSERT_TRUE(OpenRW(file, path));
    EXPECT_EQ(file.Size(), 10);
    ASSERT_TRUE(file.Seek(-3, platform::FILE_END));
    char c = 0;
    ASSERT_EQ(file.Read(&c, 1, nullptr), 1u);
    EXPECT_EQ(c, '7');
    ASSERT_TRUE(file.Seek(1, platform::FILE_CURRENT));
    EXPECT_EQ(file.Tell(), 9);
    // 10 - 11 would land at -1. The move is refused as a whole, and the pointer doesn't stop at 0.
    EXPECT_FALSE(file.Seek(-11, platform::FILE_END));
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(file.Tell(), 9) << "a refused move leaves the pointer";
}

TEST(XFile, ShortReadAtTheEndIsNoFailureAndWriteModesPlaceBytes) {
    TempDir dir;
    std::string path = dir.File("f");
    WriteWholeFile(path, std::string(100, 'a'));
    XFile file;
    ASSERT_TRUE(OpenRW(file, path));
    ASSERT_TRUE(file.Write("S", 1, XFile::kWriteAtStart));
    ASSERT_TRUE(file.Write("E", 1, XFile::kWriteAppend));
    // The pointer is set on the raw handle, past XFile, and kWriteAtCurrent still follows it: the
    // system's file position counts, not one kept by the object.
    platform::SetFilePointer(file.handle, 50, nullptr, platform::FILE_BEGIN);
    ASSERT_TRUE(file.Write("M", 1, XFile::kWriteAtCurrent));
    EXPECT_EQ(file.Tell(), 51);
    platform::SetFilePointer(file.handle, 61, nullptr, platform::FILE_BEGIN);
    char buffer[100];
    bool failed = true;
    EXPECT_EQ(file.Read(buffer, 100, &failed), 40u);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(file.IsAtEnd());
    // At the end Read gives 0 bytes without a failure, so a caller needs the flag to tell the end
    // of the file from an error.
    EXPECT_EQ(file.Read(buffer, 100, &failed), 0u);
    EXPECT_FALSE(failed);
    std::string expected = "S" + std::string(49, 'a') + "M" + std::string(49, 'a') + "E";
    EXPECT_EQ(ReadWholeFile(path), expected);
}

// One read at an offset answers whether every byte came, the file ended first, or nothing can be
// gone by: no file, a seek before the start.
TEST(XFile, ReadAtSaysReadShortOrFailed) {
    TempDir dir;
    std::string path = dir.File("r");
    WriteWholeFile(path, "0123456789");
    XFile file;
    ASSERT_TRUE(OpenRW(file, path));
    char buffer[16] = {};
    uint64_t got = 99;
    EXPECT_EQ(file.ReadAt(6, buffer, 3, &got), ReadResult::kRead);
    EXPECT_EQ(std::string(buffer, got), "678");
    EXPECT_EQ(file.Tell(), 9);
    EXPECT_EQ(file.ReadAt(7, buffer, 16, &got), ReadResult::kShort);
    EXPECT_EQ(std::string(buffer, got), "789");
    // Asking for 0 bytes at the end is a full read, not a short one, since the measure is the
    // number asked for.
    EXPECT_EQ(file.ReadAt(10, buffer, 0, &got), ReadResult::kRead);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(file.ReadAt(-1, buffer, 1, &got), ReadResult::kFailed);
    EXPECT_EQ(got, 0u);
    file.Close();
    EXPECT_EQ(file.ReadAt(0, buffer, 1), ReadResult::kFailed);
}

TEST(XFile, BorrowedHandlesStayOpen) {
    TempDir dir;
    std::string path = dir.File("b");
    WriteWholeFile(path, "shared");
    XFile owner;
    ASSERT_TRUE(OpenRW(owner, path));
    {
        XFile borrower;
        // Setting the handle without Open makes a borrower: neither Close nor the end of the scope
        // closes it, so the owner has to outlive its use.
        borrower.handle = owner.handle;
        borrower.Close();
    }
    char buffer[6];
    EXPECT_EQ(owner.Read(buffer, 6, nullptr), 6u) << "the borrower must not have closed it";
}

TEST(XFile, SetSizeZeroFillsAndCuts) {
    TempDir dir;
    std::string path = dir.File("s");
    WriteWholeFile(path, "");
    XFile file;
    ASSERT_TRUE(OpenRW(file, path));
    EXPECT_TRUE(file.SetSize(200000));
    EXPECT_EQ(ReadWholeFile(path), std::string(200000, '\0'));
    EXPECT_EQ(file.Tell(), 200000);
    EXPECT_TRUE(file.SetSize(7));
    EXPECT_EQ(ReadWholeFile(path).size(), 7u);
    EXPECT_TRUE(file.IsAtEnd());
    EXPECT_FALSE(file.SetSize(-1));
    // Growing from 7 to 100000 has to write zeros, so a limit of 1000 written bytes stops it
    // part-way. -1 lifts the limit, which would otherwise carry over into later tests.
    platform::FailWritesAfter(1000);
    EXPECT_FALSE(file.SetSize(100000));
    platform::FailWritesAfter(-1);
}

class ShiftTail : public ::testing::Test {
protected:
    TempDir dir;
    std::string original = dir.File("original");
    std::string data = RandomBytes(200000, 42);

    void SetUp() override { WriteWholeFile(original, data); }

    // Each call starts from a fresh copy of the data, so one case can't build on another's result.
    // OpenRW is checked with EXPECT because ASSERT macros only work in functions that return void.
    std::string Shifted(int64_t from, int64_t delta, bool* result) {
        std::string path = dir.File("work");
        WriteWholeFile(path, data);
        XFile file;
        EXPECT_TRUE(OpenRW(file, path));
        *result = file.ShiftTail(from, delta);
        file.Close();
        return ReadWholeFile(path);
    }
};

TEST_F(ShiftTail, GrowingAndShrinkingMatchThePythonModel) {
    // {1000, 70000} moves a tail of 199000 bytes by less than its length, so source and target
    // overlap, and a copy from the front would overwrite bytes not yet read. {199999, 100000}
    // moves one byte to 299999 and leaves zeros from 200000 to 299998. At 200000 the tail is
    // empty: the file just gains or loses 10 bytes at its end.
    const int64_t cases[][2] = {
        {0, 1000},      {1000, 70000},  {150000, 5},     {199999, 100000}, {200000, 10},
        {4, -4},        {70000, -65537}, {100000, -100000}, {200000, -10},  {131072, 65536},
    };
    // One Python run makes the models for all cases. The script splits each line at white space
    // into four fields, so the paths can't contain spaces.
    std::ostringstream lines;
    for (size_t i = 0; i < std::size(cases); ++i)
        lines << original << ' ' << cases[i][0] << ' ' << cases[i][1] << ' ' << dir.File("model" + std::to_string(i)) << '\n';
    std::string output;
    ASSERT_TRUE(RunPython(kShiftModel, lines.str(), output)) << output;
    for (size_t i = 0; i < std::size(cases); ++i) {
        bool result = false;
        std::string got = Shifted(cases[i][0], cases[i][1], &result);
        EXPECT_TRUE(result) << cases[i][0] << " by " << cases[i][1];
        EXPECT_TRUE(got == ReadWholeFile(dir.File("model" + std::to_string(i)))) << cases[i][0] << " by " << cases[i][1];
    }
}

TEST_F(ShiftTail, RefusedShiftsLeaveTheFileAlone) {
    // True with unchanged data means there was nothing to do, false means a refusal. 200001 is one
    // past the last valid start, since 200000 is still taken as an empty tail. INT64_MAX added to
    // the size of 200000 would overflow, so it has to be refused before the file is touched.
    struct Case {
        int64_t from, delta;
        bool result;
    } cases[] = {
        {10, 0, true},        // nothing to move
        {-1, 100, true},      // no tail named: nothing to do
        {10, -11, false},     // would start before offset 0
        {200001, 5, false},   // starts past the end
        {0, INT64_MAX, false},
    };
    for (const Case& c : cases) {
        bool result = !c.result;
        EXPECT_TRUE(Shifted(c.from, c.delta, &result) == data) << c.from << " by " << c.delta;
        EXPECT_EQ(result, c.result) << c.from << " by " << c.delta;
    }
}

TEST_F(ShiftTail, FailedWritesWhileGrowingNeverLoseBytes) {
    // Growing first extends the file by 100000 bytes and then moves the tail, and both draw on the
    // same write limit: 50000 ends within the extension, 100000 + 70000 within the move. The limit
    // is set before Shifted lays down the work file, so the results rely on WriteWholeFile not
    // counting against it.
    const int64_t from = 1000, delta = 100000;
    // Fails while the file is being extended: nothing has moved, the old size comes back.
    platform::FailWritesAfter(50000);
    bool result = true;
    std::string got = Shifted(from, delta, &result);
    platform::FailWritesAfter(-1);
    EXPECT_FALSE(result);
    EXPECT_TRUE(got == data) << "as before";

    // Fails while moving: the answer is false, the file keeps its new size, and nothing in
    // front of the moved range changed.
    platform::FailWritesAfter(delta + 70000);
    got = Shifted(from, delta, &result);
    platform::FailWritesAfter(-1);
    EXPECT_FALSE(result);
    ASSERT_EQ(got.size(), data.size() + delta);
    EXPECT_TRUE(got.compare(0, from, data, 0, from) == 0);
}

TEST_F(ShiftTail, FailedWritesWhileShrinkingCutNothing) {
    // Shrinking extends nothing, so the whole limit goes into the move: bytes 50000 to 119999 land
    // at 20000 to 89999. The file is still 200000 bytes long, as the cut comes only after the
    // whole tail has moved. Until then each byte of the tail exists at its old or its new place.
    const int64_t from = 50000, delta = -30000, budget = 70000;
    platform::FailWritesAfter(budget);
    bool result = true;
    std::string got = Shifted(from, delta, &result);
    platform::FailWritesAfter(-1);
    EXPECT_FALSE(result);
    // Exactly the bytes written moved; everything else, the unmoved tail included, is as it was.
    std::string expected = data;
    expected.replace(size_t(from + delta), size_t(budget), data, size_t(from), size_t(budget));
    EXPECT_TRUE(got == expected);
}

}  // namespace
