// Where a file's tags lie: the ID3v2 header and footer, the APE footer, Lyrics3v2 and the ID3v1 block.
#include "tags/tag_boundaries.h"

#include <cstring>

namespace {

constexpr uint8_t kId3v2FlagsUndefined = 0x0F;                   // no version defines them
// Indexed by the major version. Flag 0x10 passes for major 4 (0x10 & 0x0F is 0) but not for major
// 3 (0x10 & 0x1F is 0x10). Entries 0 and 1 are only placeholders, as the range test in
// ReadId3v2Header runs before the lookup.
constexpr uint8_t kId3v2FlagsMustBeZero[5] = {0, 0, 0x7F, 0x1F, 0x0F};  // by major version
// Bounds the search behind the audio however many blocks a crafted file stacks.
constexpr int kMaxTrailingBlocks = 16;

}  // namespace

// Both this and ReadId3v2Footer fill out as they go, so its contents mean something only when the
// result is true.
bool ReadId3v2Header(ByteReader& in, Id3v2Header& out, Id3v2Versions versions) {
    if (in.Remaining() < kId3v2HeaderSize || !in.Magic("ID3")) return false;
    out.major = in.U8();
    out.revision = in.U8();
    out.flags = in.U8();
    out.size = in.StrictSyncsafe32();
    if (in.Failed()) return false;
    if (versions == Id3v2Versions::kAnyForBounds) return (out.flags & kId3v2FlagsUndefined) == 0;
    return out.major >= 2 && out.major <= 4 && (out.flags & kId3v2FlagsMustBeZero[out.major]) == 0;
}

// Takes the reader by value, so the caller's position does not move. The size check leaves the
// header out: with end 100, size 90 and the header flag set, this returns kFooter although
// StartBefore gives 100 - 90 - 32 = -22. A caller that needs the start must test it for a negative
// value.
ApeFooterKind ReadApeFooter(ByteReader in, int64_t end, ApeFooter& out) {
    if (!in.Magic(kApePreamble)) return ApeFooterKind::kNone;
    out.version = in.LE32();
    out.size = in.LE32();
    out.count = in.LE32();
    out.flags = in.LE32();
    if (in.Failed() || (out.version != kApeVersion1 && out.version != kApeVersion2)) return ApeFooterKind::kBadVersion;
    if (out.size < kApeFooterSize || out.size > end) return ApeFooterKind::kBadSize;
    return ApeFooterKind::kFooter;
}

// Within the 131 probe bytes, front covers 0 to 2, block 3 to 130 and last 99 to 130. Without the
// front test, the "TAG" inside an "APETAGEX" that starts at byte 0 would pass for an ID3v1 block.
bool HasId3v1(const uint8_t (&probe)[kTrailerProbeSize]) {
    ByteReader front(probe, 3);
    ByteReader block(probe + kTrailerProbeSize - kId3v1BlockSize, kId3v1BlockSize);
    ByteReader last(probe + kTrailerProbeSize - kApeFooterSize, kApeFooterSize);
    return block.Magic("TAG") && !front.Magic("APE") && !last.Magic(kApePreamble);
}

bool ReadId3v2Footer(ByteReader& in, Id3v2Header& out) {
    if (in.Remaining() < kId3v2FooterSize || !in.Magic(kId3v2FooterMagic)) return false;
    out.major = in.U8();
    out.revision = in.U8();
    out.flags = in.U8();
    out.size = in.StrictSyncsafe32();
    return !in.Failed() && out.HasFooter() && (out.flags & kId3v2FlagsUndefined) == 0;
}

namespace {

// The start of a Lyrics3v2 block that ends at end, or -1.
int64_t Lyrics3v2Before(int64_t end, const TrailerReader& read, bool* failed) {
    uint8_t trailer[kLyrics3v2TrailerSize];
    // 15 trailer bytes plus the 11 letters of "LYRICSBEGIN"; sizeof also counts the closing NUL,
    // hence the - 1.
    const int64_t least = kLyrics3v2TrailerSize + sizeof kLyrics3v2Begin - 1;
    if (end < least) return -1;
    if (read(end - kLyrics3v2TrailerSize, trailer, kLyrics3v2TrailerSize) != ReadResult::kRead) {
        *failed = true;
        return -1;
    }
    if (std::memcmp(trailer + 6, kLyrics3v2End, 9) != 0) return -1;
    int64_t size = 0;
    for (int i = 0; i < 6; ++i) {
        if (trailer[i] < '0' || trailer[i] > '9') return -1;
        size = size * 10 + (trailer[i] - '0');
    }
    // The stored size leaves out the 15 trailer bytes. With end 1000 and digits "000200" the block
    // starts at 1000 - 15 - 200 = 785.
    const int64_t start = end - kLyrics3v2TrailerSize - size;
    if (size < int64_t(sizeof kLyrics3v2Begin - 1) || start < 0) return -1;
    uint8_t begin[sizeof kLyrics3v2Begin - 1];
    if (read(start, begin, sizeof begin) != ReadResult::kRead) {
        *failed = true;
        return -1;
    }
    return std::memcmp(begin, kLyrics3v2Begin, sizeof begin) == 0 ? start : -1;
}

// The start of an ID3v2 tag whose footer ends at end and whose header repeats the footer, or -1.
int64_t AppendedId3v2Before(int64_t end, const TrailerReader& read, bool* failed) {
    if (end < int64_t(kId3v2HeaderSize + kId3v2FooterSize)) return -1;
    uint8_t bytes[kId3v2FooterSize];
    if (read(end - kId3v2FooterSize, bytes, kId3v2FooterSize) != ReadResult::kRead) {
        *failed = true;
        return -1;
    }
    ByteReader footerBytes(bytes, kId3v2FooterSize);
    Id3v2Header footer;
    // ReadId3v2Footer insists on the footer flag, so TotalSize counts header, body and footer
    // here: a size of 100 takes 120 bytes and puts the start at end - 120.
    if (!ReadId3v2Footer(footerBytes, footer) || int64_t(footer.TotalSize()) > end) return -1;
    const int64_t start = end - int64_t(footer.TotalSize());
    if (read(start, bytes, kId3v2HeaderSize) != ReadResult::kRead) {
        *failed = true;
        return -1;
    }
    ByteReader headerBytes(bytes, kId3v2HeaderSize);
    Id3v2Header header;
    // The buffer now holds the header, while the footer's values were already parsed out of it.
    // The revision is not compared.
    const bool agree = ReadId3v2Header(headerBytes, header, Id3v2Versions::kAnyForBounds) &&
                       header.major == footer.major && header.flags == footer.flags && header.size == footer.size;
    return agree ? start : -1;
}

}  // namespace

// Works backwards by moving end to the front of each tag it accepts, so the next search looks at
// the bytes just before it. Files under 131 bytes skip the ID3v1 probe but are still searched for
// the other tags.
TrailingTags FindTrailingTags(int64_t size, const TrailerReader& read) {
    TrailingTags found;
    found.apeEnd = found.audioEnd = size;
    int64_t end = size;
    uint8_t probe[kTrailerProbeSize];
    if (size >= int64_t(kTrailerProbeSize)) {
        if (read(size - kTrailerProbeSize, probe, kTrailerProbeSize) != ReadResult::kRead) {
            found.readFailed = true;
            return found;
        }
        if (HasId3v1(probe)) {
            end -= kId3v1BlockSize;
            found.id3v1Start = end;
        }
    }
    // Each block is believed only when both of its ends agree, so no audio is taken for a tag.
    for (int n = 0; n < kMaxTrailingBlocks; ++n) {
        int64_t start = Lyrics3v2Before(end, read, &found.readFailed);
        TrailingBlock::Kind kind = TrailingBlock::Kind::kLyrics3v2;
        // A failed read must not fall through to the second search: start stays -1, the loop ends,
        // and the blocks found so far are kept.
        if (start < 0 && !found.readFailed) {
            start = AppendedId3v2Before(end, read, &found.readFailed);
            kind = TrailingBlock::Kind::kAppendedId3v2;
        }
        if (start < 0) break;
        found.blocks.push_back({kind, start, end});
        end = start;
    }
    // Set before the failure check, so after a failed block search both ends still show how far
    // back the search got.
    found.apeEnd = found.audioEnd = end;
    if (found.readFailed || end < int64_t(kApeFooterSize)) return found;
    uint8_t bytes[kApeFooterSize];
    ApeFooter footer;
    if (read(end - kApeFooterSize, bytes, kApeFooterSize) != ReadResult::kRead) {
        // When the footer is absent, unusable or unreadable, audioEnd stays equal to apeEnd.
        found.readFailed = true;
    } else if (ReadApeFooter(ByteReader(bytes, kApeFooterSize), end, footer) == ApeFooterKind::kFooter &&
               footer.StartBefore(end) >= 0) {
        found.audioEnd = footer.StartBefore(end);
    }
    return found;
}
