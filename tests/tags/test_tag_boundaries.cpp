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

// Passes the length explicitly, so zero bytes inside the string count as data and do not end it.
ByteReader Over(const std::string& bytes) { return ByteReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }

// With a four-byte size the result is the ten-byte header. The size comes in as raw bytes rather
// than a number, so a case can hand over one that is not syncsafe.
std::string Id3Header(char major, char flags, const std::string& size) {
    return std::string("ID3") + major + '\0' + flags + size;
}

// Reads the same bytes under both version rules. The bounds rule accepts versions and flag bits
// that parsing refuses, because a tag that can't be parsed must still be skipped by its right
// length.
TEST(TagBoundaries, Id3v2HeaderUnderBothRules) {
    struct Case {
        const char* what;
        std::string bytes;
        bool bounds, parsing;
        // Ten header bytes plus the stated size, and ten more for a v2.4 footer: 300 gives 310, or
        // 320 with the footer. Rows refused for the bounds hold 0, which is not compared.
        uint64_t total;  // when read for the bounds
    };
    // Bit 0x10 adds a footer in v2.4 alone, so the v2.3 row stays at 310. The literal with byte
    // 0x80 needs its explicit length 4, as it starts with a zero and would otherwise make an empty
    // string.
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
        // One reader for each rule, so the second call starts at the first byte however far the
        // other one read.
        ByteReader forBounds = Over(c.bytes), forParsing = Over(c.bytes);
        Id3v2Header bounds, parsing;
        EXPECT_EQ(ReadId3v2Header(forBounds, bounds, Id3v2Versions::kAnyForBounds), c.bounds) << c.what;
        EXPECT_EQ(ReadId3v2Header(forParsing, parsing, Id3v2Versions::kKnownForParsing), c.parsing) << c.what;
        if (c.bounds) {
            EXPECT_EQ(bounds.TotalSize(), c.total) << c.what;
        }
    }
}

// Builds 32 bytes: an 8-byte preamble, four 32-bit numbers and 8 zero bytes. The size is written
// as given, without any check, so cases can state impossible ones; the item count is fixed at 1.
std::string ApeFooterBytes(uint32_t version, uint32_t size, uint32_t flags) {
    return std::string(kApePreamble) + Le32(version) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
}

TEST(TagBoundaries, ApeFooterAndWhereItsTagStarts) {
    struct Case {
        const char* what;
        std::string bytes;
        // File offset just behind the footer. It is only a number here: the reader sees the
        // footer's bytes and no file around them.
        int64_t end;
        ApeFooterKind kind;
        int64_t start;  // for a footer
    };
    // The size covers items and footer but not the header: 500 - 100 = 400, and 32 less, 368, when
    // the flags announce a header. With an end of 120 the start becomes -12 and the kind is still
    // kFooter, so a caller has to check the sign itself. Sizes from 32 up to the end offset are
    // the plausible ones; 31 and 501 fall just outside.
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
    // The probe holds the three bytes before a possible ID3v1 block and then the block, hence
    // "TAG" at offset 3.
    uint8_t probe[kTrailerProbeSize] = {};
    std::memcpy(probe + 3, "TAG", 3);
    EXPECT_TRUE(HasId3v1(probe));
    std::memcpy(probe, "APE", 3);  // "APETAGEX": the last footer of an APE tag, no ID3v1 block
    EXPECT_FALSE(HasId3v1(probe));
    std::memcpy(probe, "XYZ", 3);
    EXPECT_TRUE(HasId3v1(probe));
    // The bytes before "TAG" are harmless at this point, so it is the preamble 32 bytes before the
    // end that turns the answer to false.
    std::memcpy(probe + kTrailerProbeSize - kApeFooterSize, kApePreamble, 8);  // the file ends in an APE footer
    EXPECT_FALSE(HasId3v1(probe));
    std::memset(probe, 0, sizeof probe);
    EXPECT_FALSE(HasId3v1(probe));
}

// An item key "TAGr" exactly 128 bytes before the end once made an APE tag read as an ID3v1
// block, and the tag as absent; mutagen reads this file's APE tag.
TEST(TagBoundaries, ApeTagWithTagBytes128BeforeTheEndStaysAnApeTag) {
    // 91 is chosen so that "TAGr" lands on the spot: key 4 + zero byte 1 + value 91 + footer 32 =
    // 128 bytes to the end of the file.
    const std::string value(91, 'x');
    const std::string item = Le32(uint32_t(value.size())) + Le32(0) + "TAGr" + '\0' + value;
    // The item takes 4 + 4 + 4 + 1 + 91 = 104 bytes, so the size is 136; the header is left out of
    // it, as in the footer cases above.
    const uint32_t size = uint32_t(item.size() + kApeFooterSize);
    auto block = [&](uint32_t flags) {
        return std::string(kApePreamble) + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
    };
    const std::string tag = block(kApeHasHeader | kApeIsHeader) + item + block(kApeHasHeader);
    const std::string file = std::string(300, '\x55') + tag;
    // Guards the arithmetic: if the layout shifted, the checks below would pass without testing
    // the collision.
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

namespace {

// The size digits count from "LYRICSBEGIN" to the end of the words, not themselves or the end
// mark. For "la la" the body is 11 + 3 + 5 + 5 = 24 bytes, written "000024", and the block 39.
// Words must stay under ten bytes, since "0000" plus one digit makes the five-digit field length.
std::string Lyrics3v2(const std::string& words) {
    const std::string body = "LYRICSBEGIN" + std::string("LYR") + "0000" + std::to_string(words.size()) + words;
    char size[7];
    std::snprintf(size, sizeof size, "%06zu", body.size());
    return body + size + "LYRICS200";
}

// Header and footer share version, flags and size and differ only in their magic, "ID3" against
// "3DI". That agreement is what the search checks before it believes the block.
std::string Appended(const std::string& frames, char flags = 0x10) {
    const std::string tail = std::string{'\x04', '\0', flags} + Syncsafe(uint32_t(frames.size()));
    return "ID3" + tail + frames + "3DI" + tail;
}

// Which blocks the search behind the audio finds, as "kind start-end" from the back, and where the audio ends.
std::string Found(const std::string& bytes) {
    const TrailingTags t = FindTrailingTags(int64_t(bytes.size()), [&](int64_t offset, uint8_t* out, uint32_t n) {
        // The sign is tested first because a negative offset cast to unsigned could wrap around in
        // the sum and pass as in range.
        if (offset < 0 || uint64_t(offset) + n > bytes.size()) return ReadResult::kShort;
        std::memcpy(out, bytes.data() + offset, n);
        return ReadResult::kRead;
    });
    std::string seen = t.id3v1Start >= 0 ? "ID3v1 " : "";
    for (const TrailingBlock& b : t.blocks)
        seen += (b.kind == TrailingBlock::Kind::kLyrics3v2 ? "Lyrics3v2 " : "ID3v2 ") + std::to_string(b.start) + "-" +
                std::to_string(b.end) + " ";
    return seen + "APE ends " + std::to_string(t.apeEnd) + ", audio " + std::to_string(t.audioEnd);
}

}  // namespace

// Blocks between the audio and the ID3v1 block are believed only when both their ends agree.
TEST(TagBoundaries, TrailingBlocksFromTheEndBack) {
    const std::string audio(1000, 'a'), v1 = "TAG" + std::string(125, '\0'), lyrics = Lyrics3v2("la la");
    const std::string frames = "TIT2" + std::string("\0\0\0\x02\0\0\0T", 8), appended = Appended(frames);
    const std::string item = Le32(1) + Le32(0) + "Title" + '\0' + "T";
    // 47 is the 15-byte item plus the 32-byte footer. With its header the whole tag takes 79
    // bytes, so the APE case expects the tag to end at 1079.
    auto apeBlock = [&](uint32_t flags) { return "APETAGEX" + Le32(2000) + Le32(47) + Le32(1) + Le32(flags) + std::string(8, '\0'); };
    const std::string ape = apeBlock(0xA0000000) + item + apeBlock(0x80000000);
    const std::string l = std::to_string(1000 + lyrics.size()), a = std::to_string(1000 + appended.size());
    struct Case {
        const char* what;
        // Blocks that are not believed stay part of the audio: the bad Lyrics3v2 is 13 + 15 = 28
        // bytes, giving 1028, and frames with a lone footer are 12 + 10, giving 1022. In the last
        // case byte 5, the header's flags, is zeroed while the footer keeps 0x10, so all 32 bytes
        // remain.
        std::string bytes, expected;
    } cases[] = {
        {"nothing", audio, "APE ends 1000, audio 1000"},
        {"Lyrics3v2 before ID3v1", audio + lyrics + v1, "ID3v1 Lyrics3v2 1000-" + l + " APE ends 1000, audio 1000"},
        {"appended tag at the end", audio + appended, "ID3v2 1000-" + a + " APE ends 1000, audio 1000"},
        {"APE, appended tag, ID3v1", audio + ape + appended + v1,
         "ID3v1 ID3v2 " + std::to_string(1000 + ape.size()) + "-" + std::to_string(1000 + ape.size() + appended.size()) +
             " APE ends " + std::to_string(1000 + ape.size()) + ", audio 1000"},
        {"a Lyrics3v2 size that is no number", audio + "LYRICSBEGINxy" + "00001xLYRICS200" + v1,
         "ID3v1 APE ends " + std::to_string(1000 + 28) + ", audio " + std::to_string(1000 + 28)},
        {"a footer without its header", audio + frames + "3DI" + std::string{'\x04', '\0', '\x10'} + Syncsafe(18),
         "APE ends 1022, audio 1022"},
        {"a footer whose header disagrees", audio + Appended(frames).substr(0, 5) + '\0' + Appended(frames).substr(6),
         "APE ends 1032, audio 1032"},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.bytes), c.expected) << c.what;
}
