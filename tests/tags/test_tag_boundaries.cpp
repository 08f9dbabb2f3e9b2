// Where tags lie: the ID3v2 header under both rule sets, the APE footer and its tag start, ID3v1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/byte_builders.h"
#include "tags/tag_apev2.h"
#include "tags/tag_boundaries.h"
#include "tags/tag_support.h"

using testbytes::Le32;
using testbytes::Syncsafe;

namespace {

ByteReader Over(const std::string& bytes) { return ByteReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

std::string Id3Header(char major, char flags, const std::string& size) {
    return std::string("ID3") + major + '\0' + flags + size;
}

TEST(TagBoundaries, Id3v2HeaderUnderBothRules) {
    struct Case {
        const char* what;
        std::string bytes;
        bool bounds, parsing;
        uint64_t total;  // when read for the bounds
    };
    const Case cases[] = {
        {"v2.3", Id3Header(3, 0, Syncsafe(300)), true, true, 310},
        {"v2.4 footer", Id3Header(4, 0x10, Syncsafe(300)), true, true, 320},
        {"v2.3 bit 0x10 is no footer", Id3Header(3, 0x10, Syncsafe(300)), true, false, 310},
        {"v2.2 compression bit", Id3Header(2, 0x40, Syncsafe(5)), true, false, 15},
        {"unknown version", Id3Header(9, 0, Syncsafe(5)), true, false, 15},
        {"flag no version defines", Id3Header(4, 0x01, Syncsafe(5)), false, false, 0},
        {"size not syncsafe", Id3Header(3, 0, std::string("\0\0\x80\x05", 4)), false, false, 0},
        {"no magic", std::string("ID2") + Id3Header(3, 0, Syncsafe(5)).substr(3), false, false, 0},
        {"cut short", Id3Header(3, 0, Syncsafe(5)).substr(0, 9), false, false, 0},
    };
    for (const Case& c : cases) {
        ByteReader forBounds = Over(c.bytes), forParsing = Over(c.bytes);
        Id3v2Header bounds, parsing;
        EXPECT_EQ(ReadId3v2Header(forBounds, bounds, Id3v2Versions::kAnyForBounds), c.bounds) << c.what;
        EXPECT_EQ(ReadId3v2Header(forParsing, parsing, Id3v2Versions::kKnownForParsing), c.parsing) << c.what;
        if (c.bounds) {
            EXPECT_EQ(bounds.TotalSize(), c.total) << c.what;
        }
    }
}

std::string ApeFooterBytes(uint32_t version, uint32_t size, uint32_t flags) {
    return std::string(kApePreamble) + Le32(version) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
}

TEST(TagBoundaries, ApeFooterAndWhereItsTagStarts) {
    struct Case {
        const char* what;
        std::string bytes;
        int64_t end;
        ApeFooterKind kind;
        int64_t start;  // for a footer
    };
    const Case cases[] = {
        {"APEv2 with header", ApeFooterBytes(2000, 100, kApeHasHeader), 500, ApeFooterKind::kFooter, 368},
        {"APEv1", ApeFooterBytes(1000, 100, 0), 500, ApeFooterKind::kFooter, 400},
        {"header before the file", ApeFooterBytes(2000, 100, kApeHasHeader), 120, ApeFooterKind::kFooter, -12},
        {"larger than the file", ApeFooterBytes(2000, 501, 0), 500, ApeFooterKind::kBadSize, 0},
        {"smaller than a footer", ApeFooterBytes(2000, 31, 0), 500, ApeFooterKind::kBadSize, 0},
        {"unknown version", ApeFooterBytes(3000, 100, 0), 500, ApeFooterKind::kBadVersion, 0},
        {"no preamble", "APETAGEY" + ApeFooterBytes(2000, 100, 0).substr(8), 500, ApeFooterKind::kNone, 0},
        {"cut short", ApeFooterBytes(2000, 100, 0).substr(0, 20), 500, ApeFooterKind::kBadVersion, 0},
    };
    for (const Case& c : cases) {
        ApeFooter footer;
        EXPECT_EQ(ReadApeFooter(Over(c.bytes), c.end, footer), c.kind) << c.what;
        if (c.kind == ApeFooterKind::kFooter) {
            EXPECT_EQ(footer.StartBefore(c.end), c.start) << c.what;
        }
    }
}

TEST(TagBoundaries, Id3v1BlockIsNotTheEndOfAnApeFooter) {
    uint8_t probe[kTrailerProbeSize] = {};
    std::memcpy(probe + 3, "TAG", 3);
    EXPECT_TRUE(HasId3v1(probe));
    std::memcpy(probe, "APE", 3);  // "APETAGEX": the last footer of an APE tag, no ID3v1 block
    EXPECT_FALSE(HasId3v1(probe));
    std::memcpy(probe, "XYZ", 3);
    EXPECT_TRUE(HasId3v1(probe));
    std::memcpy(probe + kTrailerProbeSize - kApeFooterSize, kApePreamble, 8);  // the file ends in an APE footer
    EXPECT_FALSE(HasId3v1(probe));
    std::memset(probe, 0, sizeof probe);
    EXPECT_FALSE(HasId3v1(probe));
}

// An item key "TAGr" exactly 128 bytes before the end once made an APE tag read as an ID3v1
// block, and the tag as absent; mutagen reads this file's APE tag.
TEST(TagBoundaries, ApeTagWithTagBytes128BeforeTheEndStaysAnApeTag) {
    const std::string value(91, 'x');
    const std::string item = Le32(uint32_t(value.size())) + Le32(0) + "TAGr" + '\0' + value;
    const uint32_t size = uint32_t(item.size() + kApeFooterSize);
    auto block = [&](uint32_t flags) {
        return std::string(kApePreamble) + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
    };
    const std::string tag = block(kApeHasHeader | kApeIsHeader) + item + block(kApeHasHeader);
    const std::string file = std::string(300, '\x55') + tag;
    ASSERT_EQ(file.substr(file.size() - 128, 3), "TAG");
    tagtest::Scratch scratch(file);
    XFieldList fields;
    TagAPEv2 ape(scratch.WidePath().c_str());
    ASSERT_TRUE(ape.Read(&fields, false));
    ASSERT_EQ(fields.Count(), 1);
    EXPECT_EQ(tagtest::Dump(fields), "TAGr=" + value + "\n");
    TagID3v1 id3v1(scratch.WidePath().c_str());
    EXPECT_FALSE(id3v1.IsPresent());
}

}  // namespace
