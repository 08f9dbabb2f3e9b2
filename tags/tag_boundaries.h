// Where a file's tags lie: the rules that decide which bytes are tag and which are audio, read
// from bytes through a ByteReader, so that the tag classes and stream analysis ask the same rules.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/byte_reader.h"
#include "common/xfile.h"

constexpr uint32_t kId3v2HeaderSize = 10;
constexpr uint32_t kId3v2FooterSize = 10;
constexpr uint8_t kId3v2FooterFlag = 0x10;  // v2.4 header flags: a footer follows the tag

// A leading ID3v2 header: "ID3", major version, revision, flags, syncsafe size.
struct Id3v2Header {
    uint8_t major = 0;
    uint8_t revision = 0;
    uint8_t flags = 0;
    uint32_t size = 0;  // the bytes after the header, a footer not counted

    // Only ID3v2.4 defines a footer; the same bit in an older tag counts no bytes.
    bool HasFooter() const { return major >= 4 && (flags & kId3v2FooterFlag) != 0; }
    // Header, body and footer: the bytes the tag takes in front of the audio.
    uint64_t TotalSize() const { return kId3v2HeaderSize + uint64_t(size) + (HasFooter() ? kId3v2FooterSize : 0); }
};

// How much of a header must be known for it to count.
enum class Id3v2Versions {
    // Where the audio starts needs only the size: a header of any version is believed unless it
    // sets a flag no version defines, so that a tag of a later version is never decoded as audio.
    kAnyForBounds,
    // The parser reads only the versions it knows, each with the flags its version leaves unset zero.
    kKnownForParsing,
};

// Reads the ten header bytes; false when they are no header by those rules (or fewer remain).
bool ReadId3v2Header(ByteReader& in, Id3v2Header& out, Id3v2Versions versions);

constexpr char kApePreamble[] = "APETAGEX";
constexpr uint32_t kApeFooterSize = 32;
constexpr uint32_t kApeVersion1 = 1000;
constexpr uint32_t kApeVersion2 = 2000;
// Footer and header flags: bit 31 the tag has a header, bit 29 this block is the header.
constexpr uint32_t kApeHasHeader = 0x80000000u;
constexpr uint32_t kApeIsHeader = 0x20000000u;

// An APE tag's footer (its header has the same layout): "APETAGEX", version, size of the items
// and the footer, item count, flags, eight reserved bytes.
struct ApeFooter {
    uint32_t version = 0;
    uint32_t size = 0;
    uint32_t count = 0;
    uint32_t flags = 0;

    bool HasHeader() const { return (flags & kApeHasHeader) != 0; }
    // Where the tag starts when its footer ends at end, its header included; negative when that
    // would lie before the start of the file.
    int64_t StartBefore(int64_t end) const { return end - int64_t(size) - (HasHeader() ? kApeFooterSize : 0); }
};

enum class ApeFooterKind {
    kNone,        // no "APETAGEX"
    kBadVersion,  // neither APEv1 nor APEv2
    kBadSize,     // smaller than a footer, or larger than the bytes in front of its end
    kFooter,
};

// Reads the 32 footer bytes of a tag whose footer ends at byte end of the file.
ApeFooterKind ReadApeFooter(ByteReader in, int64_t end, ApeFooter& out);

constexpr uint32_t kId3v1BlockSize = 128;
// The last 131 bytes: the block and the three bytes in front of it, which tell an ID3v1
// block from the end of an APE footer ("APE" + "TAGEX...").
constexpr uint32_t kTrailerProbeSize = 131;

// Whether the probe's last 128 bytes are an ID3v1 block. A file that ends in an APE footer ends
// in that tag, whatever its items put 128 bytes before the end (mutagen reads it so too).
bool HasId3v1(const uint8_t (&probe)[kTrailerProbeSize]);

constexpr char kId3v2FooterMagic[] = "3DI";
// The footer of an ID3v2.4 tag: "3DI" and then the header's version, flags and size.
bool ReadId3v2Footer(ByteReader& in, Id3v2Header& out);

constexpr char kLyrics3v2Begin[] = "LYRICSBEGIN";
constexpr char kLyrics3v2End[] = "LYRICS200";
// A Lyrics3v2 block ends in its size (six digits, the bytes from "LYRICSBEGIN" up to the size)
// and "LYRICS200".
constexpr uint32_t kLyrics3v2TrailerSize = 15;

// A tag block between the audio (or an APE tag) and the ID3v1 block.
struct TrailingBlock {
    enum class Kind { kLyrics3v2, kAppendedId3v2 } kind;
    int64_t start, end;
};

// Where a file's trailing tags lie, found from its end back: an ID3v1 block, then Lyrics3v2
// blocks and ID3v2 tags with a footer (the appended v2.4 tag), then an APE tag.
struct TrailingTags {
    bool readFailed = false;  // a look that could not read: what follows it was not looked at
    int64_t id3v1Start = -1;  // -1: no ID3v1 block
    std::vector<TrailingBlock> blocks;  // from the back
    int64_t apeEnd = 0;    // where an APE footer ends: before the ID3v1 block and the blocks
    int64_t audioEnd = 0;  // apeEnd, or the start of a sound APE tag that ends there
};

// Reads exactly n bytes at offset of the file the tags are looked for in.
using TrailerReader = std::function<ReadResult(int64_t offset, uint8_t* out, uint32_t n)>;
TrailingTags FindTrailingTags(int64_t size, const TrailerReader& read);
