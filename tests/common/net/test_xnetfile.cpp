// XNetFile on local files: reads, positions, size and end, reopening, and a 5 GiB sparse file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "common/net/xnetfile.h"
#include "common/xfile.h"
#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

using platform::FILE_BEGIN;
using platform::FILE_END;

TEST(XNetFileLocal, ReadsPositionsAndEnds) {
    TempDir dir;
    std::string path = dir.File("in.mp3");
    WriteWholeFile(path, "0123456789");
    XNetFile input;
    ASSERT_TRUE(input.Open(Wide(path).c_str()));
    EXPECT_FALSE(input.IsHttp());
    EXPECT_EQ(input.GetSize(), 10);
    EXPECT_EQ(input.Tell(), 0);
    uint8_t buffer[16] = {};
    EXPECT_EQ(input.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "0123");
    // Offsets from the end are negative: 10 - 3 puts the position at 7, so the 16-byte read below
    // gets just 3 bytes.
    EXPECT_TRUE(input.Seek(-3, FILE_END));
    EXPECT_EQ(input.Tell(), 7);
    EXPECT_EQ(input.Read(buffer, 16), 3u) << "more than remains gives what remains";
    EXPECT_TRUE(input.IsAtEnd());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(input.Read(buffer, 16), 0u);
    // This would land at -1, before the start of the 10 bytes, so it is refused and the position
    // stays at 10.
    EXPECT_FALSE(input.Seek(-11, FILE_END));
    EXPECT_EQ(input.Tell(), 10) << "a refused seek leaves the position";
    // A seek back into the data must also clear the end state that the reads above set.
    EXPECT_TRUE(input.Seek(2, FILE_BEGIN));
    EXPECT_FALSE(input.IsAtEnd());

    // Tag readers share the handle and its file pointer.
    XFile borrowed;
    // The position 2 set by the Seek above must show through the shared handle. An input that read
    // ahead and kept the position only in its own fields would fail here.
    borrowed.handle = input.FileHandle();
    EXPECT_EQ(borrowed.Tell(), 2);
}

// A look-ahead reads where it is asked and leaves the input's read position where it was.
TEST(XNetFileLocal, ReadAtLeavesTheReadPosition) {
    TempDir dir;
    std::string path = dir.File("in.mp3");
    WriteWholeFile(path, "0123456789");
    XNetFile input;
    uint8_t buffer[16] = {};
    EXPECT_EQ(input.ReadAt(0, buffer, 1), ReadResult::kFailed) << "nothing open";
    ASSERT_TRUE(input.Open(Wide(path).c_str()));
    ASSERT_EQ(input.Read(buffer, 2), 2u);
    uint64_t got = 0;
    // Four bytes are asked for at 8 but only two remain, so the result is kShort and got holds 2,
    // which bounds the string built below.
    EXPECT_EQ(input.ReadAt(8, buffer, 4, &got), ReadResult::kShort);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), got), "89");
    EXPECT_EQ(input.ReadAt(-4, buffer, 4), ReadResult::kFailed);
    EXPECT_EQ(input.Tell(), 2);
    // Tell alone could report a remembered number; reading on and getting '2' shows that the next
    // sequential read really continues from there.
    ASSERT_EQ(input.Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], '2');
}

// Covers an input that was never opened, closed twice, and then failed to open. Size reads as 0
// but position as -1, so a caller can tell no input from an input at its start.
TEST(XNetFileLocal, ClosedAndFailedInputsAnswerNothing) {
    XNetFile input;
    input.Close();
    input.Close();
    uint8_t buffer[4];
    EXPECT_EQ(input.Read(buffer, 4), 0u);
    EXPECT_EQ(input.Tell(), -1);
    EXPECT_EQ(input.GetSize(), 0);
    EXPECT_FALSE(input.Seek(0, FILE_BEGIN));
    EXPECT_FALSE(input.IsAtEnd());
    EXPECT_FALSE(input.Open(u""));
    EXPECT_FALSE(platform::IsValidHandle(input.FileHandle()));
    TempDir dir;
    EXPECT_FALSE(input.Open(Wide(dir.Path()).c_str())) << "a directory is not an input";
    EXPECT_FALSE(input.Open(Wide(dir.File("missing.mp3")).c_str()));
    EXPECT_EQ(input.Tell(), -1);
}

// The scheme is matched without regard to case and needs both slashes. The other forms, https
// included, are tried as local paths and fail because no such file exists.
TEST(XNetFileLocal, OnlyHttpSchemesTakeTheNetworkBranch) {
    TempDir dir;
    std::string local = dir.File("song.mp3");
    WriteWholeFile(local, "abc");
    struct Case {
        const char16_t* path;
        bool http;
    } cases[] = {
        {u"http://127.0.0.1:9/x", true}, {u"HTTP://127.0.0.1:9/x", true}, {u"hTTp://127.0.0.1:9/", true},
        {u"https://example/x", false},   {u"http:/x", false},              {u"file:///x", false},
    };
    XNetFile input;
    for (const Case& c : cases) {
        // The http cases count on nothing answering at port 9 of the local machine. IsHttp must
        // still report the branch taken after the open has failed.
        EXPECT_FALSE(input.Open(c.path));
        EXPECT_EQ(input.IsHttp(), c.http) << std::u16string(c.path).size();
        // A local open afterwards starts afresh whatever came before.
        ASSERT_TRUE(input.Open(Wide(local).c_str()));
        EXPECT_FALSE(input.IsHttp());
        EXPECT_EQ(input.GetSize(), 3);
    }
}

TEST(XNetFileLocal, SparseFileOfFiveGibibytes) {
    TempDir dir;
    std::string path = dir.File("big.mp3");
    // The cast comes before the shift because 5 << 30 does not fit a 32-bit int. The size is
    // 5368709120.
    const int64_t size = int64_t(5) << 30;
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extending by ftruncate writes no data, so on a file system with sparse files the test takes
    // little disk space, and the gaps read as zeros.
    ASSERT_EQ(ftruncate(fd, size), 0);
    const char tail[] = "near the end";
    // Writes 12 letters without the terminator, 20 bytes before the end, so 8 zero bytes follow
    // them and the 32-byte read below returns 20.
    ASSERT_EQ(pwrite(fd, tail, 12, size - 20), 12);
    ASSERT_EQ(pwrite(fd, "Q", 1, (int64_t(1) << 32) - 1), 1);  // a low half of all ones
    ::close(fd);

    XNetFile input;
    ASSERT_TRUE(input.Open(Wide(path).c_str()));
    EXPECT_EQ(input.GetSize(), size);
    ASSERT_TRUE(input.Seek(size - 20, FILE_BEGIN));
    EXPECT_EQ(input.Tell(), size - 20);
    uint8_t buffer[32] = {};
    EXPECT_EQ(input.Read(buffer, 32), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 12), tail);
    EXPECT_TRUE(input.IsAtEnd());
    // Offset 4294967295 has the low 32 bits 0xFFFFFFFF, the value SetFilePointer also returns for
    // failure. A seek that judged by the low half alone would report this valid position as an
    // error.
    ASSERT_TRUE(input.Seek((int64_t(1) << 32) - 1, FILE_BEGIN));
    EXPECT_EQ(input.Tell(), (int64_t(1) << 32) - 1);
    EXPECT_EQ(input.Read(buffer, 1), 1u);
    EXPECT_EQ(buffer[0], 'Q');
    // A negative distance from an end beyond 4 GiB has to keep its sign and the full width:
    // 5368709120 - 131 = 5368708989.
    ASSERT_TRUE(input.Seek(-131, FILE_END));
    EXPECT_EQ(input.Tell(), size - 131);
}

}  // namespace
