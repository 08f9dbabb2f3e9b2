// MPEG audio frame headers and the encoder headers of a first frame: Xing, Info, VBRI and LAME.
#include "codec/mpeg/mpeg_header.h"

#include <cstring>

#include "common/byte_reader.h"

namespace {

// Header word, big-endian:
// AAAAAAAA AAABBCCD EEEEFFGH IIJJKLMM
// A sync, B version, C layer, D protection, E bitrate, F rate, G padding, H private,
// I channel mode, J mode extension, K copyright, L original, M emphasis.
constexpr uint32_t kSyncMask = 0xFFE00000;
// Each shift is the position of a field's lowest bit, counted from bit 0. The header FF FB 90 64
// gives version 3, layer 1, bitrate index 9 and rate index 0: MPEG-1 Layer III at 128 kbit/s and
// 44100 Hz.
constexpr int kVersionShift = 19;
constexpr int kLayerShift = 17;
constexpr int kProtectionShift = 16;
constexpr int kBitrateShift = 12;
constexpr int kRateShift = 10;
constexpr int kPaddingShift = 9;
constexpr int kPrivateShift = 8;
constexpr int kModeShift = 6;
constexpr int kModeExtensionShift = 4;
constexpr int kCopyrightShift = 3;
constexpr int kOriginalShift = 2;

constexpr uint32_t kVersionReserved = 1;
constexpr uint32_t kVersionMpeg1 = 3;
constexpr uint32_t kLayerReserved = 0;
constexpr uint32_t kLayer2 = 2;
constexpr uint32_t kLayer1 = 3;
constexpr uint32_t kBitrateBad = 15;
constexpr uint32_t kRateReserved = 3;
constexpr uint32_t kModeMono = 3;

constexpr uint32_t Bits(uint32_t h, int shift, uint32_t mask) { return (h >> shift) & mask; }

// Sample rates in Hz by version bits and rate index.
constexpr uint32_t kRates[4][4] = {
    {11025, 12000, 8000, 0},   // MPEG-2.5
    {0, 0, 0, 0},              // reserved
    {22050, 24000, 16000, 0},  // MPEG-2
    {44100, 48000, 32000, 0},  // MPEG-1
};

// Bitrates in kbit/s by bitrate index.
constexpr uint32_t kMpeg1Layer1[16] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr uint32_t kMpeg1Layer2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr uint32_t kMpeg1Layer3[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint32_t kMpeg2Layer1[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
constexpr uint32_t kMpeg2Layer23[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// MPEG-2 and MPEG-2.5 share their tables, and there Layers II and III share one as well. Index 0
// (free format) and index 15 both hold 0 in every table.
const uint32_t* BitrateTable(uint32_t versionBits, uint32_t layerBits) {
    if (versionBits == kVersionMpeg1) {
        return layerBits == kLayer1 ? kMpeg1Layer1 : layerBits == kLayer2 ? kMpeg1Layer2 : kMpeg1Layer3;
    }
    return layerBits == kLayer1 ? kMpeg2Layer1 : kMpeg2Layer23;
}

// Xing/Info tag offset from the frame start: after the header and the side information.
uint32_t XingOffset(uint32_t versionBits, uint32_t channelMode) {
    // The 4 header bytes plus 32 of side information make 36, or 4 + 17 = 21 for mono; the lower
    // versions have 17 and 9 bytes, hence 21 and 13.
    if (versionBits == kVersionMpeg1) return channelMode == kModeMono ? 21 : 36;
    return channelMode == kModeMono ? 13 : 21;
}

// Unlike the Xing offset, this one does not depend on version or channel mode.
constexpr size_t kVbriOffset = 36;
// The free-format search tries bitrates from 320 up to this, in kbit/s.
constexpr uint32_t kFreeFormatLowest = 320;
constexpr uint32_t kFreeFormatHighest = 640;

// The fields follow the flags word in the order of these bits, and a field whose bit is clear
// takes up no bytes.
constexpr uint32_t kXingFrames = 0x1;
constexpr uint32_t kXingBytes = 0x2;
constexpr uint32_t kXingToc = 0x4;
constexpr uint32_t kXingQuality = 0x8;

// Needs four readable bytes at p; the callers check that first.
uint32_t ReadHeaderWord(const uint8_t* p) { return ByteReader(p, 4).BE32(); }

// Bitrate index 0 passes, since it marks free format.
bool IsValidHeaderWord(uint32_t h) {
    return (h & kSyncMask) == kSyncMask && Bits(h, kVersionShift, 3) != kVersionReserved &&
           Bits(h, kLayerShift, 3) != kLayerReserved && Bits(h, kBitrateShift, 15) != kBitrateBad &&
           Bits(h, kRateShift, 3) != kRateReserved;
}

// Text of the encoder string bytes in the ANSI code page, up to a zero byte.
XString AnsiText(const uint8_t* bytes, size_t n) {
    // The zeroed buffer ends the text, so n may be at most 7; the callers pass 4 and 5.
    char text[8] = {};
    std::memcpy(text, bytes, n);
    return XString(text, false);
}

// Stores a value in host order over the big-endian bytes it was read from.
template <typename T>
void StoreHostOrder(uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

}  // namespace

BitrateRange FormatBitrates(uint32_t versionBits, uint32_t layerBits, bool freeFormat) {
    const uint32_t* table = BitrateTable(versionBits, layerBits);
    // Entries 1 and 14 are the ends of the usable indexes. MPEG-1 Layer III gives 32 to 320, or 32
    // to 640 for free format.
    return {table[1], freeFormat ? kFreeFormatHighest : table[14]};
}

// Without parse the record is left untouched. With it, the record is filled even when the result
// is false because the frame runs past the available bytes.
bool MpegHeaderInfo::Check(const uint8_t* header, int32_t available, bool parse) {
    if (available < 4 || !IsValidHeaderWord(ReadHeaderWord(header))) return false;
    if (!parse) return true;
    Parse(header, available);
    return uint32_t(available) >= frameLength;
}

uint32_t MpegHeaderInfo::FrameBytes(uint32_t bitrateKbps) const {
    uint32_t rate = sampleRate != 0 ? sampleRate : 1;
    // Layer I counts whole 4-byte slots: (12 * bitrate / rate + padding) * 4.
    if (layerBits == kLayer1) return (coefficient / 4) * bitrateKbps * 1000 / rate * 4 + paddingBytes;
    return coefficient * bitrateKbps * 1000 / rate + paddingBytes;
}

void MpegHeaderInfo::Parse(const uint8_t* header, int32_t available) {
    // The presence flags are cleared before the length check, so no header seen earlier still
    // counts as present. vbri is not cleared here and holds values of this frame only where
    // vbriPresent is set.
    xingPresent = infoPresent = vbriPresent = lamePresent = 0;
    freeFormat = 0;
    paddingBytes = 0;
    xing = XingFields{};
    std::memset(lame, 0, sizeof lame);
    if (available < 4) return;

    uint32_t h = ReadHeaderWord(header);
    versionBits = Bits(h, kVersionShift, 3);
    layerBits = Bits(h, kLayerShift, 3);
    crcPresent = Bits(h, kProtectionShift, 1) == 0;
    bitrateIndex = Bits(h, kBitrateShift, 15);
    rateIndex = Bits(h, kRateShift, 3);
    padding = Bits(h, kPaddingShift, 1);
    privateBit = Bits(h, kPrivateShift, 1);
    channelMode = Bits(h, kModeShift, 3);
    modeExtension = Bits(h, kModeExtensionShift, 3);
    copyright = Bits(h, kCopyrightShift, 1);
    original = Bits(h, kOriginalShift, 1);
    emphasis = h & 3;

    sampleRate = kRates[versionBits][rateIndex];
    channelCount = channelMode == kModeMono ? 1 : 2;
    kbps = BitrateTable(versionBits, layerBits)[bitrateIndex];
    // An eighth of the samples per frame: 384 / 8 = 48 for Layer I, 1152 / 8 = 144, and 576 / 8 =
    // 72 for Layer III of MPEG-2 and 2.5.
    if (layerBits == kLayer1) {
        coefficient = 48;
    } else if (layerBits == kLayer2 || versionBits == kVersionMpeg1) {
        coefficient = 144;
    } else {
        coefficient = 72;
    }
    if (padding) paddingBytes = layerBits == kLayer1 ? 4 : 1;

    // Must come after the sample rate, coefficient and padding are set, because the search
    // measures its candidates with FrameBytes.
    if (kbps == 0) {
        uint32_t found = FindFreeFormatBitrate(header, available);
        if (found != 0) {
            kbps = found;
            freeFormat = 1;
        }
    }
    frameLength = FrameBytes(kbps);
    if (uint32_t(available) < frameLength) return;
    ParseEncoderHeaders(header, size_t(available));
}

// Xing and Info are looked for first, and a match returns before the VBRI test. The LAME extension
// has no fixed place: it starts where the last Xing field present ends.
void MpegHeaderInfo::ParseEncoderHeaders(const uint8_t* header, size_t available) {
    size_t offset = XingOffset(versionBits, channelMode);
    if (available >= offset + 4) {
        const uint8_t* tag = header + offset;
        const bool isXing = ByteReader(tag, 4).Peek("Xing");
        const bool isInfo = ByteReader(tag, 4).Peek("Info");
        if (isXing || isInfo) {
            (isXing ? xingPresent : infoPresent) = 1;
            const uint8_t* end = header + available;
            const uint8_t* extension = ParseXingFields(tag, available - offset);
            if (ParseLameTag(extension, size_t(end - extension))) lamePresent = 1;
            return;
        }
    }
    if (available >= kVbriOffset + 4 && ByteReader(header + kVbriOffset, 4).Peek("VBRI")) {
        encoderName = u"FhG";
        vbriPresent = 1;
        ParseVbri(header + kVbriOffset, available - kVbriOffset);
    }
}

// With all four flags set the fields take 4 + 4 + 4 + 4 + 100 + 4 = 120 bytes; with only frames
// and bytes they take 16. The returned position moves accordingly.
const uint8_t* MpegHeaderInfo::ParseXingFields(const uint8_t* tag, size_t available) {
    ByteReader in(tag, available);
    xing = XingFields{};
    in.Read(xing.tag, sizeof xing.tag);
    xing.flags = in.BE32();
    if (xing.flags & kXingFrames) xing.frames = in.BE32();
    if (xing.flags & kXingBytes) xing.bytes = in.BE32();
    if (xing.flags & kXingToc) in.Read(xing.toc, sizeof xing.toc);
    if (xing.flags & kXingQuality) xing.quality = in.BE32();
    return in.Current();
}

bool MpegHeaderInfo::ParseLameTag(const uint8_t* extension, size_t available) {
    ByteReader in(extension, available);
    if (!in.Read(lame, sizeof lame)) return false;
    // As a signed char, a byte from 0x80 up is negative and fails the lower bound. The bytes are
    // already in lame by then, so lamePresent tells whether they mean anything.
    auto first = static_cast<signed char>(lame[0]);
    if (first < '0' || first > 'z') return false;

    // These four fields fill bytes 26 to 35, the tail of the record. Once converted they must be
    // read by memcpy, as Lame does for the preset, and no longer as big-endian.
    StoreHostOrder(lame + 26, ByteReader(lame + 26, 2).BE16());
    StoreHostOrder(lame + 28, ByteReader(lame + 28, 4).BE32());
    StoreHostOrder(lame + 32, ByteReader(lame + 32, 2).BE16());
    StoreHostOrder(lame + 34, ByteReader(lame + 34, 2).BE16());

    encoderName = AnsiText(lame, 4);
    // Only the LAME name gets a space before its version: "LAME" and "3.100" become "LAME 3.100".
    if (ByteReader(lame, 4).Peek("LAME")) encoderName += u" ";
    encoderName += AnsiText(lame + 4, 5);
    return true;
}

LameRecord MpegHeaderFields::Lame() const {
    // The gains stand as in the file (high byte first), the preset field in host order.
    constexpr size_t kRadioGain = 15, kAudiophileGain = 17, kPreset = 26;
    constexpr uint16_t kPresetBits = 0x07FF;
    LameRecord r;
    // Bytes 24 04 50 hold a delay of 0x240 = 576 and a padding of 0x450 = 1104.
    r.delay = LameEncoderDelay();
    r.padding = LameEndPadding();
    r.radioGain = ByteReader(lame + kRadioGain, 2).BE16();
    r.audiophileGain = ByteReader(lame + kAudiophileGain, 2).BE16();
    std::memcpy(&r.preset, lame + kPreset, sizeof r.preset);
    r.preset &= kPresetBits;
    return r;
}

void MpegHeaderInfo::ParseVbri(const uint8_t* block, size_t available) {
    ByteReader in(block, available);
    vbri = VbriFields{};
    in.Read(vbri.tag, sizeof vbri.tag);
    vbri.version = in.BE16();
    vbri.delay = in.BE16();
    vbri.quality = in.BE16();
    vbri.bytes = in.BE32();
    vbri.frames = in.BE32();
    uint16_t entries = in.BE16();
    // Capped so that the loop below, which also reads the entry at index tableEntries, stays
    // within the kMaxEntries + 1 places of the table.
    vbri.tableEntries = entries > VbriFields::kMaxEntries ? VbriFields::kMaxEntries : entries;
    vbri.tableScale = in.BE16();
    vbri.entrySize = in.BE16();
    vbri.framesPerEntry = in.BE16();
    for (uint32_t i = 0; i <= vbri.tableEntries && !in.Failed(); ++i) {
        uint32_t value = 0;
        switch (vbri.entrySize) {
            case 1: value = in.U8(); break;
            case 2: value = in.BE16(); break;
            case 4: value = in.BE32(); break;
            // Any other entry size reads nothing and leaves the entries 0.
            default: break;
        }
        // An entry cut off by the end of the bytes stays 0.
        if (!in.Failed()) vbri.table[i] = value * vbri.tableScale;
    }
}

// Tries each whole bitrate from the lowest up and returns the first whose frame is followed by a
// valid header word. At 44100 Hz, MPEG-1 Layer III without padding starts with 144 * 320000 /
// 44100 = 1044 bytes.
uint32_t MpegHeaderInfo::FindFreeFormatBitrate(const uint8_t* header, int32_t available) {
    for (uint32_t candidate = kFreeFormatLowest; candidate <= kFreeFormatHighest; ++candidate) {
        uint32_t len = FrameBytes(candidate);
        // A frame that reaches or passes the end leaves 0, so the header word is read only where
        // four bytes follow the frame.
        int32_t rest = uint32_t(available) > len ? available - int32_t(len) : 0;
        if (rest >= 4 && IsValidHeaderWord(ReadHeaderWord(header + len))) return candidate;
    }
    return 0;
}
