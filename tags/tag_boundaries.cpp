// Where a file's tags lie: the ID3v2 header, the APE footer and the ID3v1 block.
#include "tags/tag_boundaries.h"

namespace {

constexpr uint8_t kId3v2FlagsUndefined = 0x0F;                   // no version defines them
constexpr uint8_t kId3v2FlagsMustBeZero[5] = {0, 0, 0x7F, 0x1F, 0x0F};  // by major version

}  // namespace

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

bool HasId3v1(const uint8_t (&probe)[kTrailerProbeSize]) {
    ByteReader front(probe, 3);
    ByteReader block(probe + kTrailerProbeSize - kId3v1BlockSize, kId3v1BlockSize);
    ByteReader last(probe + kTrailerProbeSize - kApeFooterSize, kApeFooterSize);
    return block.Magic("TAG") && !front.Magic("APE") && !last.Magic(kApePreamble);
}
