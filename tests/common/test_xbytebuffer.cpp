// XByteBuffer sizes, reuse, zero-fill and assignment; XMemStream writes, seeks and line reading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/xmemstream.h"

namespace {

std::string Content(const XByteBuffer& buffer) {
    // Takes Length bytes and not Size, so slack behind the content is not compared.
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

TEST(XByteBuffer, ResizeAddsSlackAndReusesTheBlock) {
    XByteBuffer buffer;
    // The last argument is slack on top of the requested size: 100 + 50 gives a size and a
    // capacity of 150.
    ASSERT_TRUE(buffer.Resize(100, false, false, 50));
    EXPECT_EQ(buffer.Size(), 150u);
    EXPECT_EQ(buffer.Capacity(), 150u);
    buffer.SetLength(140);
    uint8_t* block = buffer.Data();

    // 120 fits into the block of 150, so the pointer stays the same and nothing is allocated.
    ASSERT_TRUE(buffer.Resize(120, true, false, 0));
    EXPECT_EQ(buffer.Data(), block);
    EXPECT_EQ(buffer.Size(), 120u);
    EXPECT_EQ(buffer.Length(), 120u);  // lowered with the size

    // Size 0 empties the buffer but keeps its block; giving the memory back takes Free.
    ASSERT_TRUE(buffer.Resize(0, true, false, 0));
    EXPECT_EQ(buffer.Data(), block);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Length(), 0u);
    EXPECT_EQ(buffer.Capacity(), 150u);

    XByteBuffer empty;
    // Even for size 0 a first Resize allocates one byte, so success can be told from failure by a
    // non-null pointer.
    ASSERT_TRUE(empty.Resize(0, false, false, 0));
    EXPECT_NE(empty.Data(), nullptr);
    EXPECT_EQ(empty.Size(), 0u);
    EXPECT_EQ(empty.Capacity(), 1u);
}

TEST(XByteBuffer, GrowingKeepsOrDropsContentAndZeroFillsSlack) {
    XByteBuffer buffer;
    buffer.Assign("abcd", 4);
    // The second argument asks for the old content to be kept. The size grows from 4 to 10, but
    // the length stays at the four bytes that hold data.
    ASSERT_TRUE(buffer.Resize(10, true, false, 0));
    EXPECT_EQ(std::memcmp(buffer.Data(), "abcd", 4), 0);
    EXPECT_EQ(buffer.Length(), 4u);

    std::memset(buffer.Data(), 0xAA, buffer.Size());
    // Zero-filling covers all 20 + 8 bytes. It also wipes the ten AA bytes already in the block,
    // although the second argument asks to keep content.
    ASSERT_TRUE(buffer.Resize(20, true, true, 8));
    ASSERT_EQ(buffer.Size(), 28u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + 28), std::vector<uint8_t>(28, 0));
}

TEST(XByteBuffer, FailedAllocationEmptiesTheBuffer) {
    XByteBuffer buffer;
    buffer.Assign("abcd", 4);
    // Taken modulo 2^64 the sum would be 89, a size that is easily allocated, so the overflow has
    // to be noticed instead of used. The old four bytes are gone after the failure, even though
    // keeping them was requested.
    EXPECT_FALSE(buffer.Resize(UINT64_MAX - 10, true, false, 100));  // the sum wraps: no such block
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Capacity(), 0u);
    EXPECT_EQ(buffer.Length(), 0u);
}

TEST(XByteBuffer, AssignHasNoSlackAndMayCopyFromItself) {
    XByteBuffer buffer;
    buffer.Assign("0123456789", 10);
    EXPECT_EQ(buffer.Size(), 10u);
    EXPECT_EQ(buffer.Capacity(), 10u);
    EXPECT_EQ(Content(buffer), "0123456789");

    // The source is bytes 4 to 9 and the target bytes 0 to 5 of one block, so the copy must cope
    // with overlap, and the block must not be freed before it is read.
    buffer.Assign(buffer.Data() + 4, 6);  // overlapping, block reused
    EXPECT_EQ(Content(buffer), "456789");
    EXPECT_EQ(buffer.Capacity(), 10u);

    std::string longer(40, 'z');
    buffer.Assign(longer.data(), longer.size());
    EXPECT_EQ(Content(buffer), longer);
    buffer.Free();
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_EQ(buffer.Length(), 0u);
}

TEST(XMemStream, WriteGrowsByTwoThirdsAndCutsAtTheWriteEnd) {
    XMemStream stream;
    // 9 bytes plus two thirds of 9 give 15; the extra room is part of Size but not of Length.
    ASSERT_TRUE(stream.Write("123456789", 9));
    EXPECT_EQ(stream.Size(), 15u);
    EXPECT_EQ(stream.Length(), 9u);
    EXPECT_EQ(stream.Position(), 9u);

    XMemStream cut;
    ASSERT_TRUE(cut.Write("abcdef", 6));
    ASSERT_TRUE(cut.Seek(2, 0));
    // The write ends at position 3 and the length follows it, so "def" is cut off instead of
    // staying behind the X.
    ASSERT_TRUE(cut.Write("X", 1));
    EXPECT_EQ(Content(cut), "abX");
}

TEST(XMemStream, ManySmallWritesKeepEveryByte) {
    XMemStream stream;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        // The repeating alphabet makes a byte that is lost or misplaced during one of the many
        // reallocations visible in the comparison.
        char byte = char('a' + i % 26);
        ASSERT_TRUE(stream.Write(&byte, 1));
        expected += byte;
    }
    EXPECT_EQ(Content(stream), expected);
}

TEST(XMemStream, NegativeWriteIsRefusedAndChangesNothing) {
    XMemStream stream;
    ASSERT_TRUE(stream.Write("abc", 3));
    const uint8_t* block = stream.Data();
    EXPECT_FALSE(stream.Write("x", -1));
    // The smallest 64-bit value has no positive counterpart, so the refusal must not depend on
    // negating the count.
    EXPECT_FALSE(stream.Write("x", INT64_MIN));
    EXPECT_EQ(stream.Data(), block);
    EXPECT_EQ(Content(stream), "abc");
    EXPECT_EQ(stream.Position(), 3u);
}

TEST(XMemStream, WriteFromOwnBlockCopiesNothingButAdvances) {
    XMemStream stream;
    ASSERT_TRUE(stream.Write("abc", 3));
    // Position and length move on by 20 to 23, but the new bytes have no defined content; the test
    // therefore compares just the first three.
    ASSERT_TRUE(stream.Write(stream.Data(), 20));  // grows: the source would be freed mid-copy
    EXPECT_EQ(stream.Position(), 23u);
    EXPECT_EQ(stream.Length(), 23u);
    EXPECT_EQ(std::memcmp(stream.Data(), "abc", 3), 0);
}

TEST(XMemStream, SeekExtendsWithZerosAndClampsAtZero) {
    XMemStream stream;
    ASSERT_TRUE(stream.Write("\x01\x02\x03\x04\x05", 5));
    std::memset(stream.Data() + 5, 0xEE, stream.Size() - 5);  // slack that must not leak in
    // Lengthens the stream from 5 to 20 bytes. Bytes 5 to 19 must be cleared whether they come
    // from the old slack, filled with EE above, or from newly allocated memory.
    ASSERT_TRUE(stream.Seek(20, 0));
    EXPECT_EQ(stream.Length(), 20u);
    EXPECT_EQ(stream.Position(), 20u);
    EXPECT_EQ(std::memcmp(stream.Data(), "\x01\x02\x03\x04\x05", 5), 0);
    EXPECT_EQ(std::vector<uint8_t>(stream.Data() + 5, stream.Data() + 20), std::vector<uint8_t>(15, 0));

    // Mode 2 counts from the end of the data: 20 - 4 = 16.
    ASSERT_TRUE(stream.Seek(-4, 2));
    EXPECT_EQ(stream.Position(), 16u);
    EXPECT_EQ(stream.Length(), 20u);  // a seek inside the data moves only the position
    // 20 - 100 would be negative, so the position stops at 0 and the call still succeeds.
    ASSERT_TRUE(stream.Seek(-100, 2));
    EXPECT_EQ(stream.Position(), 0u);
    ASSERT_TRUE(stream.Seek(-7, 1));  // every mode but 2 is absolute
    EXPECT_EQ(stream.Position(), 0u);
}

struct Line {
    bool ok;
    std::u16string text;
    // The generated comparison lets whole vectors of lines be checked with one EXPECT_EQ.
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
    out << (line.ok ? "true:" : "false:");
    // Characters outside ASCII show as "?" in failure messages; the comparison itself still uses
    // the full text.
    for (char16_t c : line.text) out << (c < 128 ? char(c) : '?');
    return out;
}

std::vector<Line> ReadAllLines(const std::string& bytes) {
    XMemStream stream;
    stream.Write(bytes.data(), int64_t(bytes.size()));
    // Writing leaves the position at the end, so without this seek the first ReadLine would find
    // nothing.
    stream.Seek(0, 0);
    std::vector<Line> lines;
    XString line(u"stale");
    // The failing call is recorded too, so each expected list ends with false and an empty text.
    // That also proves the text of the previous line was cleared.
    for (bool ok = true; ok;) {
        ok = stream.ReadLine(line);
        lines.push_back({ok, line.Data()});
    }
    return lines;
}

TEST(XMemStream, ReadLine) {
    struct Case {
        std::string bytes;
        std::vector<Line> expected;
    };
    using namespace std::string_literals;
    // "\r\n", "\r" and "\n" each end one line, but "\n\r" counts as two ends, so "a\n\rb" has an
    // empty line in the middle. A last line without an end still counts. Zero bytes are dropped,
    // and the s suffix keeps the one in the last row from cutting the literal short.
    const Case cases[] = {
        {"a\r\nb\rc\n\n", {{true, u"a"}, {true, u"b"}, {true, u"c"}, {true, u""}, {false, u""}}},
        {"a\n\rb", {{true, u"a"}, {true, u""}, {true, u"b"}, {false, u""}}},
        {"last", {{true, u"last"}, {false, u""}}},
        {"x\r", {{true, u"x"}, {false, u""}}},
        {"\n\r", {{true, u""}, {false, u""}}},
        {"", {{false, u""}}},
        {"caf\xE9 \x80\n", {{true, u"caf\u00E9 \u20AC"}, {false, u""}}},  // Windows-1252
        {"a\0b\n"s, {{true, u"ab"}, {false, u""}}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadAllLines(c.bytes), c.expected) << "case " << (&c - cases);

    // A stream that was never written to has no block at all; reading must fail cleanly and still
    // empty the line.
    XMemStream never;
    XString line(u"stale");
    EXPECT_FALSE(never.ReadLine(line));
    EXPECT_TRUE(line.IsEmpty());
}

}  // namespace
