// Replacing a range of a file in place: the result of every shape of change, and the file left
// as it was when writes fail.
#include <gtest/gtest.h>

#include <string>

#include "common/xfile.h"
#include "platform/file_io.h"
#include "platform/handle_io.h"
#include "support/temp_dir.h"
#include "support/wide.h"
#include "tags/file_rewrite.h"

namespace {

std::string Pattern(size_t n, char first) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char(first + i % 23);
    return s;
}

struct Change {
    int64_t from, to;
    size_t n;
    const char* what;
};

// A 1000-byte file; "tail" cases end at its end, the others leave bytes behind the range.
constexpr int64_t kSize = 1000;
const Change kChanges[] = {
    {900, 1000, 180, "tail grows"},       {900, 1000, 40, "tail shrinks"},
    {900, 1000, 100, "tail same size"},   {1000, 1000, 128, "append"},
    {872, 1000, 0, "tail cut off"},       {0, 1000, 0, "everything cut"},
    {0, 100, 250, "leading range grows"}, {0, 100, 30, "leading range shrinks"},
    {0, 100, 100, "leading range same"},  {0, 0, 10, "insert at the start"},
    {10, 990, 5, "middle shrinks"},       {500, 600, 70000, "grows past one move chunk"},
};

class FileRewrite : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("f.bin");
    std::string original = Pattern(kSize, 'a');
    XFile file;

    void SetUp() override {
        WriteWholeFile(path, original);
        ASSERT_TRUE(file.Open(Wide(path).c_str(), platform::GENERIC_READ | platform::GENERIC_WRITE,
                              platform::OPEN_EXISTING));
    }
    void TearDown() override { platform::FailWritesAfter(-1); }

    bool Replace(const Change& c, const std::string& bytes) {
        return ReplaceFileRange(file, c.from, c.to, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
};

TEST_F(FileRewrite, EveryShapeGivesTheBytesBeforeThenTheNewThenTheRest) {
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(path, original);
        std::string bytes = Pattern(c.n, 'A');
        ASSERT_TRUE(Replace(c, bytes));
        EXPECT_EQ(ReadWholeFile(path), original.substr(0, size_t(c.from)) + bytes + original.substr(size_t(c.to)));
    }
}

TEST_F(FileRewrite, RangesOutsideTheFileAreRefusedUntouched) {
    const Change bad[] = {{-1, 10, 3, "before the start"}, {20, 10, 3, "reversed"}, {900, 1001, 3, "past the end"}};
    for (const Change& c : bad) EXPECT_FALSE(Replace(c, "xyz")) << c.what;
    EXPECT_FALSE(ReplaceFileRange(file, 0, 10, nullptr, 4)) << "bytes promised but missing";
    EXPECT_EQ(ReadWholeFile(path), original);
    XFile closed;
    EXPECT_FALSE(ReplaceFileRange(closed, 0, 0, nullptr, 0));
}

// A full disk at any point of a change that grows the file: nothing of the old file may change.
TEST_F(FileRewrite, AFullDiskWhileGrowingLeavesTheFileAsItWas) {
    for (const Change& c : kChanges) {
        if (int64_t(c.n) <= c.to - c.from) continue;
        const int64_t growth = int64_t(c.n) - (c.to - c.from);
        for (int64_t budget : {int64_t(0), int64_t(1), growth / 2, growth - 1}) {
            SCOPED_TRACE(std::string(c.what) + ", writes stop after " + std::to_string(budget));
            WriteWholeFile(path, original);
            platform::FailWritesAfter(budget);
            EXPECT_FALSE(Replace(c, Pattern(c.n, 'A')));
            platform::FailWritesAfter(-1);
            EXPECT_EQ(ReadWholeFile(path), original);
        }
    }
}

// Writes that fail at once (a read-only medium, a lost device) are refused for every shape.
TEST_F(FileRewrite, WritesThatFailAtOnceChangeNothing) {
    for (const Change& c : kChanges) {
        if (c.n == 0) continue;  // only a cut, no write
        SCOPED_TRACE(c.what);
        WriteWholeFile(path, original);
        platform::FailWritesAfter(0);
        EXPECT_FALSE(Replace(c, Pattern(c.n, 'A')));
        platform::FailWritesAfter(-1);
        EXPECT_EQ(ReadWholeFile(path), original);
    }
}

}  // namespace
