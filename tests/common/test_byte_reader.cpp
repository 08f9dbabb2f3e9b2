// ByteReader: byte orders, syncsafe numbers, magic compares, and the sticky failure at the end of the block.
#include <gtest/gtest.h>

#include "common/byte_reader.h"

namespace {

// No two bytes are equal, so a swapped or skipped byte changes the value read. The last one has
// its top bit set, so widening it with a sign would spoil the 64-bit results.
const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};

TEST(ByteReader, ReadsEachWidthInBothOrders) {
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain function pointer, and widening each
        // result to 64 bits lets one table hold all the widths.
        uint64_t (*read)(ByteReader&);
        uint64_t value;
        size_t width;
    };
    const Case cases[] = {
        {"U8", [](ByteReader& r) -> uint64_t { return r.U8(); }, 0x01, 1},
        {"LE16", [](ByteReader& r) -> uint64_t { return r.LE16(); }, 0x0201, 2},
        {"BE16", [](ByteReader& r) -> uint64_t { return r.BE16(); }, 0x0102, 2},
        {"LE24", [](ByteReader& r) -> uint64_t { return r.LE24(); }, 0x030201, 3},
        {"BE24", [](ByteReader& r) -> uint64_t { return r.BE24(); }, 0x010203, 3},
        {"LE32", [](ByteReader& r) -> uint64_t { return r.LE32(); }, 0x04030201, 4},
        {"BE32", [](ByteReader& r) -> uint64_t { return r.BE32(); }, 0x01020304, 4},
        {"LE64", [](ByteReader& r) -> uint64_t { return r.LE64(); }, 0x8807060504030201ull, 8},
        {"BE64", [](ByteReader& r) -> uint64_t { return r.BE64(); }, 0x0102030405060788ull, 8},
    };
    for (const Case& c : cases) {
        // Read from an odd offset too: nothing may depend on alignment.
        for (size_t offset : {size_t(0), size_t(1)}) {
            // One byte longer than kBytes so that offset 1 still fits. At that offset 0xEE stays
            // just before the data and would turn up in a value read from a rounded-down address.
            uint8_t shifted[sizeof kBytes + 1] = {0xEE};
            std::memcpy(shifted + offset, kBytes, sizeof kBytes);
            ByteReader r(shifted + offset, sizeof kBytes);
            EXPECT_EQ(c.read(r), c.value) << c.what;
            EXPECT_EQ(r.Position(), c.width) << c.what;
            EXPECT_FALSE(r.Failed()) << c.what;
        }
    }
}

TEST(ByteReader, SyncsafeTakesSevenBitsOfEachByte) {
    // Three numbers of four bytes. 02 01 gives 2 * 128 + 1 = 0x101, four times 7F fills all 28
    // bits, and FF 80 80 81 keeps 7F in the highest group and 1 in the lowest.
    const uint8_t bytes[] = {0x00, 0x00, 0x02, 0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0x80, 0x80, 0x81};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.Syncsafe32(), 0x101u);
    EXPECT_EQ(r.Syncsafe32(), 0x0FFFFFFFu);
    EXPECT_EQ(r.Syncsafe32(), 0x0FE00001u);  // the top bits are dropped
}

TEST(ByteReader, StrictSyncsafeFailsOnATopBit) {
    // The second number has its top bit set in its second byte only. The 7F after it is there to
    // be refused: a reader that recovered would return it instead of 0.
    const uint8_t bytes[] = {0x00, 0x00, 0x02, 0x01, 0x00, 0x80, 0x00, 0x00, 0x7F};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_EQ(r.StrictSyncsafe32(), 0x101u);
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.StrictSyncsafe32(), 0u);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.U8(), 0u);  // the failure stays
}

TEST(ByteReader, MagicSkipsOnlyAWholeMatch) {
    const uint8_t bytes[] = {'I', 'D', '3', 4, 0};
    ByteReader r(bytes, sizeof bytes);
    EXPECT_FALSE(r.Magic("ID4"));
    // The explicit length is needed because the literal holds NULs. Its first five bytes equal the
    // whole block, so only the length can rule it out.
    EXPECT_FALSE(r.Magic(std::string_view("ID3\x04\x00\x00", 6)));  // longer than what remains: no failure
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_TRUE(r.Peek("ID"));
    EXPECT_EQ(r.Position(), 0u);
    EXPECT_TRUE(r.Magic("ID3"));
    EXPECT_EQ(r.U8(), 4u);
    EXPECT_FALSE(r.Failed());
}

TEST(ByteReader, AShortReadAnswersZeroAndFailsForGood) {
    // The array goes on after these three bytes, so a read past the given size would return real
    // values instead of zero.
    ByteReader r(kBytes, 3);
    EXPECT_EQ(r.LE16(), 0x0201u);
    // One byte is left where four are needed. The answer is a plain 0, not a number built from the
    // 0x03 that remains.
    EXPECT_EQ(r.LE32(), 0u);
    EXPECT_TRUE(r.Failed());
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(r.U8(), 0u);  // even a byte that was there before the failed read
    EXPECT_TRUE(r.Failed());

    // A null block counts as empty whatever size is passed with it, so the first read fails
    // without touching memory.
    ByteReader none(nullptr, 100);
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_EQ(none.U8(), 0u);
    EXPECT_TRUE(none.Failed());
}

TEST(ByteReader, SkipReadAndSubStopAtTheEnd) {
    ByteReader r(kBytes, sizeof kBytes);
    r.Skip(2);
    EXPECT_EQ(r.U8(), 0x03u);
    // The view takes bytes 4 to 6 and moves the parent past them. From then on each has its own
    // position and failure state.
    ByteReader view = r.Sub(3);
    EXPECT_EQ(view.Size(), 3u);
    EXPECT_EQ(view.BE24(), 0x040506u);
    EXPECT_EQ(view.U8(), 0u);  // the view ends where the parent's next bytes begin
    EXPECT_TRUE(view.Failed());
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(r.U8(), 0x07u);

    uint8_t out[4] = {};
    EXPECT_FALSE(r.Read(out, 2));  // one byte left: nothing copied
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(r.Failed());

    ByteReader s(kBytes, sizeof kBytes);
    // Sub cuts the view to the eight bytes that remain, but the parent is marked as failed because
    // it could not give the full size.
    ByteReader tail = s.Sub(~size_t(0));  // a size that no block holds
    EXPECT_EQ(tail.Size(), sizeof kBytes);
    EXPECT_TRUE(s.Failed());
    ByteReader k(kBytes, sizeof kBytes);
    // One more than the eight bytes: the position stops at the end instead of passing it.
    k.Skip(9);
    EXPECT_EQ(k.Position(), sizeof kBytes);
    EXPECT_TRUE(k.Failed());
    ByteReader e(kBytes, sizeof kBytes);
    // A read of zero bytes succeeds and moves nothing, so the next one still starts at the first
    // byte.
    EXPECT_TRUE(e.Read(out, 0));
    EXPECT_TRUE(e.Read(out, 4));
    EXPECT_EQ(ByteReader(out, 4).LE32(), 0x04030201u);
}

TEST(ByteOrder, StoresReadBackThroughTheReader) {
    // Starting at offset 1 makes the 32-bit store unaligned, and the leading zero shows that
    // nothing is written before the target.
    uint8_t buffer[7] = {};
    StoreLE32(buffer + 1, 0xA1B2C3D4u);
    StoreLE16(buffer + 5, 0xE5F6);
    const uint8_t expected[] = {0x00, 0xD4, 0xC3, 0xB2, 0xA1, 0xF6, 0xE5};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
    ByteReader back(buffer + 1, 6);
    EXPECT_EQ(back.LE32(), 0xA1B2C3D4u);
    EXPECT_EQ(back.LE16(), 0xE5F6u);
}

}  // namespace
