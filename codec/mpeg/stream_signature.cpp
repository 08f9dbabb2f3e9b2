// Telling other audio formats, and MPEG audio inside containers, by their first bytes.
#include "codec/mpeg/stream_signature.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"

namespace {

// WAVE format tags of MPEG audio: Layers I and II, and Layer III.
constexpr uint16_t kWaveMpeg = 0x0050;
constexpr uint16_t kWaveMpegLayer3 = 0x0055;
constexpr uint16_t kWaveExtensible = 0xFFFE;
// Offset of the sub-format GUID (its first two bytes are the format tag) in WAVEFORMATEXTENSIBLE.
constexpr size_t kSubFormatOffset = 24;

// MP4 objectTypeIndication values of MPEG audio: MPEG-2 (ISO/IEC 13818-3) and MPEG-1 (11172-3).
constexpr uint8_t kObjectMpeg2Audio = 0x69;
constexpr uint8_t kObjectMpeg1Audio = 0x6B;
// MP4 descriptor tags.
constexpr uint8_t kEsDescriptor = 0x03;
constexpr uint8_t kDecoderConfigDescriptor = 0x04;
// Bytes of an MP4 audio sample entry after its box header, by its sound version (QuickTime 1 and
// 2 add fields); its child boxes follow.
constexpr size_t kAudioEntryFields[] = {28, 44, 64};

// Reads of top-level boxes an ISO media file's track list is looked for in, after its first bytes.
constexpr int kIsoMediaReads = 4;

// Sony Wave64 chunk GUIDs: "riff", "wave" and "fmt ".
constexpr uint8_t kW64Riff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                  0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t kW64Wave[16] = {0x77, 0x61, 0x76, 0x65, 0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr uint8_t kW64Fmt[16] = {0x66, 0x6D, 0x74, 0x20, 0xF3, 0xAC, 0xD3, 0x11,
                                 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

// Formats known by a fixed prefix alone, none of which carries MPEG audio.
struct Magic {
    std::string_view bytes;
    const char16_t* name;
};
constexpr Magic kOtherMagics[] = {
    {"fLaC", u"a FLAC file"},
    {"OggS", u"an Ogg file"},
    {"wvpk", u"a WavPack file"},
    {"MAC ", u"a Monkey's Audio file"},
    {"TTA1", u"a TTA file"},
    {"MPCK", u"a Musepack file"},
    {"MP+", u"a Musepack file"},
    {"#!AMR", u"an AMR file"},
    {".snd", u"a Sun audio file"},
};

StreamSignature Other(const XString& name) {
    StreamSignature s;
    s.kind = SignatureKind::kOtherFormat;
    s.format = name;
    return s;
}

StreamSignature Container(const XString& name, bool framed = false) {
    StreamSignature s;
    s.kind = SignatureKind::kMpegContainer;
    s.format = name;
    s.framed = framed;
    return s;
}

XString Hex4(uint32_t value) {
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t text[] = u"0x0000";
    for (int i = 0; i < 4; ++i) text[5 - i] = kDigits[(value >> (4 * i)) & 15];
    return XString(text);
}

// A WAVE-family file by the format tag that begins its fmt chunk (for WAVE_FORMAT_EXTENSIBLE,
// the one that begins its sub-format GUID); the container's name starts the text.
StreamSignature ByWaveFormat(const char16_t* container, ByteReader fmt, bool bigEndian) {
    ByteReader sub = fmt;
    uint16_t tag = bigEndian ? fmt.BE16() : fmt.LE16();
    if (fmt.Failed()) return {};
    if (tag == kWaveExtensible) {
        sub.Skip(kSubFormatOffset);
        const uint16_t inner = sub.LE16();
        if (!sub.Failed()) tag = inner;
    }
    if (tag == kWaveMpeg || tag == kWaveMpegLayer3) return Container(container);
    XString name = container;
    name += u" of format ";
    name += Hex4(tag);
    return Other(name);
}

// RIFF, RIFX and RF64 WAVE: chunks of a four-byte ID and a 32-bit size (big-endian in RIFX),
// padded to even sizes; the fmt chunk's first field is the format tag.
StreamSignature ReadRiffWave(ByteReader in, bool bigEndian, const char16_t* container) {
    in.Skip(12);
    while (in.Remaining() >= 8) {
        const bool isFmt = in.Peek("fmt ");
        in.Skip(4);
        const uint32_t size = bigEndian ? in.BE32() : in.LE32();
        const ByteReader chunk = in.Sub(size);
        if (isFmt) return ByWaveFormat(container, chunk, bigEndian);
        if (size & 1) in.Skip(1);
    }
    return {};
}

// Sony Wave64: GUID chunk IDs and 64-bit sizes that count the 24-byte chunk header, padded to 8.
StreamSignature ReadWave64(ByteReader in) {
    in.Skip(40);
    while (in.Remaining() >= 24) {
        const bool isFmt = std::memcmp(in.Current(), kW64Fmt, 16) == 0;
        in.Skip(16);
        const uint64_t size = in.LE64();
        if (size < 24) break;
        const ByteReader chunk = in.Sub(size_t(size - 24 < in.Remaining() ? size - 24 : in.Remaining()));
        if (isFmt) return ByWaveFormat(u"a Wave64 file", chunk, false);
        in.Skip(size_t((8 - size % 8) % 8));
    }
    return {};
}

// An MP4 descriptor's size: up to four bytes of seven bits, the top bit saying another follows.
uint32_t DescriptorSize(ByteReader& in) {
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = in.U8();
        size = size << 7 | (b & 0x7F);
        if (!(b & 0x80)) break;
    }
    return size;
}

// The objectTypeIndication of an esds box's decoder configuration, or 0.
uint8_t EsdsObjectType(ByteReader esds) {
    esds.Skip(4);  // version and flags
    if (esds.U8() != kEsDescriptor) return 0;
    ByteReader es = esds.Sub(DescriptorSize(esds));
    es.Skip(2);  // ES_ID
    const uint8_t flags = es.U8();
    if (flags & 0x80) es.Skip(2);        // dependsOn_ES_ID
    if (flags & 0x40) es.Skip(es.U8());  // URL
    if (flags & 0x20) es.Skip(2);        // OCR_ES_ID
    if (es.U8() != kDecoderConfigDescriptor) return 0;
    DescriptorSize(es);
    const uint8_t type = es.U8();
    return es.Failed() ? 0 : type;
}

struct Mp4Findings {
    bool mpegTrack = false;
    bool moovWhole = false;
    // Where the top-level box to read next starts, counted from the bytes walked; -1: none.
    int64_t nextTop = -1;
};

// Whether the child boxes of an "mp4a" entry hold an esds box naming MPEG-1 or MPEG-2 audio;
// QuickTime puts it inside a "wave" box.
bool HoldsMpegEsds(ByteReader children) {
    while (children.Remaining() >= 8) {
        const uint32_t size = children.BE32();
        const bool isEsds = children.Peek("esds"), isWave = children.Peek("wave");
        children.Skip(4);
        if (size < 8) return false;
        const ByteReader child = children.Sub(size - 8);
        const uint8_t object = isEsds ? EsdsObjectType(child) : 0;
        if (object == kObjectMpeg1Audio || object == kObjectMpeg2Audio) return true;
        if (isWave && HoldsMpegEsds(child)) return true;
    }
    return false;
}

// The sample entries of an stsd box: MPEG audio as ".mp1", ".mp2" or ".mp3" (QuickTime's), as the
// WAVE tags behind "ms", or as "mp4a" whose decoder configuration names MPEG-1 or MPEG-2 audio.
void ReadSampleEntries(ByteReader stsd, Mp4Findings& found) {
    stsd.Skip(8);  // version, flags, entry count
    while (stsd.Remaining() >= 8) {
        const uint32_t size = stsd.BE32();
        char type[4] = {};
        stsd.Read(type, 4);
        if (size < 8) return;
        ByteReader entry = stsd.Sub(size - 8);
        const std::string_view t(type, 4);
        if (t == ".mp1" || t == ".mp2" || t == ".mp3" || t == std::string_view("ms\0\x55", 4) ||
            t == std::string_view("ms\0\x50", 4)) {
            found.mpegTrack = true;
        } else if (t == "mp4a") {
            ByteReader version = entry;
            version.Skip(8);
            const uint16_t v = version.BE16();
            entry.Skip(kAudioEntryFields[v < 3 ? v : 0]);
            if (HoldsMpegEsds(entry)) found.mpegTrack = true;
        }
    }
}

// ISO base media boxes: a 32-bit size (1: a 64-bit one follows the type; 0: to the end) and a type.
void WalkBoxes(ByteReader in, int depth, Mp4Findings& found) {
    constexpr std::string_view kContainers[] = {"trak", "mdia", "minf", "stbl"};
    while (in.Remaining() >= 8) {
        const size_t start = in.Position(), remaining = in.Remaining();
        uint64_t size = in.BE32();
        char type[4] = {};
        in.Read(type, 4);
        size_t header = 8;
        if (size == 1) {
            size = in.BE64();
            header = 16;
        } else if (size == 0) {
            size = remaining;
        }
        if (size < header || in.Failed()) return;
        const uint64_t body = size - header;
        const bool whole = body <= in.Remaining();
        ByteReader box = in.Sub(size_t(whole ? body : in.Remaining()));
        const std::string_view t(type, 4);
        if (depth == 0 && t == "moov") {
            WalkBoxes(box, 1, found);
            found.moovWhole = whole;
        } else if (depth > 0 && t == "stsd") {
            ReadSampleEntries(box, found);
        } else if (depth > 0) {
            for (std::string_view c : kContainers)
                if (t == c) WalkBoxes(box, depth + 1, found);
        }
        if (!whole) {
            // A track list cut by the end of the bytes is read again from its start; another box
            // (the media data, before a track list at the end) is passed over.
            if (depth == 0) found.nextTop = t == "moov" ? (start > 0 ? int64_t(start) : -1) : int64_t(start + size);
            return;
        }
    }
    if (depth == 0) found.nextTop = int64_t(in.Position());
}

// MP4, M4A, MOV and the like: "ftyp" first; decided by the sample entries when the whole moov
// box is within the bytes, else told where the next top-level box starts.
StreamSignature ReadIsoMedia(ByteReader in) {
    Mp4Findings found;
    WalkBoxes(in, 0, found);
    if (found.mpegTrack) return Container(u"an MP4 file");
    if (found.moovWhole) return Other(u"an MP4 file without an MPEG audio track");
    StreamSignature s;
    s.moreAt = found.nextTop;
    return s;
}

// Matroska and WebM: the codec IDs of the tracks (element 0x86 with a one-byte size) tell.
StreamSignature ReadMatroska(const uint8_t* bytes, size_t length) {
    bool audio = false;
    for (size_t i = 0; i + 2 < length; ++i) {
        if (bytes[i] != 0x86 || !(bytes[i + 1] & 0x80)) continue;
        const size_t n = bytes[i + 1] & 0x7F;
        if (n < 2 || n > length - i - 2) continue;
        const std::string_view id(reinterpret_cast<const char*>(bytes + i + 2), n);
        if (id.rfind("A_MPEG/L", 0) == 0) return Container(u"a Matroska file", true);
        audio = audio || id.rfind("A_", 0) == 0;
    }
    return audio ? Other(u"a Matroska file without an MPEG audio track") : StreamSignature{};
}

// Apple's Core Audio Format: its first chunk, "desc", names the format ID.
StreamSignature ReadCaf(ByteReader in) {
    in.Skip(8);
    if (!in.Magic("desc")) return {};
    in.Skip(16);  // chunk size, sample rate
    char id[4] = {};
    if (!in.Read(id, 4)) return {};
    const std::string_view format(id, 4);
    if (format == ".mp1" || format == ".mp2" || format == ".mp3") return Container(u"a Core Audio file");
    return Other(u"a Core Audio file");
}

bool Form(ByteReader in, std::string_view type) {
    in.Skip(8);
    return in.Peek(type);
}

}  // namespace

StreamSignature ReadStreamSignature(const uint8_t* bytes, size_t length) {
    const ByteReader in(bytes, length);
    for (const Magic& m : kOtherMagics)
        if (in.Peek(m.bytes)) return Other(m.name);
    if ((in.Peek("RIFF") || in.Peek("RF64") || in.Peek("BW64")) && Form(in, "WAVE"))
        return ReadRiffWave(in, false, in.Peek("RIFF") ? u"a WAVE file" : u"an RF64 WAVE file");
    if (in.Peek("RIFX") && Form(in, "WAVE")) return ReadRiffWave(in, true, u"a WAVE file");
    if (length >= 40 && std::memcmp(bytes, kW64Riff, 16) == 0 && std::memcmp(bytes + 24, kW64Wave, 16) == 0)
        return ReadWave64(in);
    if (in.Peek("FORM") && Form(in, "AIFF")) return Other(u"an AIFF file");
    if (in.Peek("FORM") && Form(in, "AIFC")) return Other(u"an AIFF-C file");
    if (length >= 8 && std::memcmp(bytes + 4, "ftyp", 4) == 0) return ReadIsoMedia(in);
    if (in.Peek("\x1A\x45\xDF\xA3")) return ReadMatroska(bytes, length);
    if (in.Peek("caff")) return ReadCaf(in);
    return {};
}

StreamSignature ReadIsoMediaBoxes(const uint8_t* bytes, size_t length) {
    return ReadIsoMedia(ByteReader(bytes, length));
}

StreamSignature ReadFileSignature(const uint8_t* bytes, size_t length, int64_t start, const SignatureReader& read) {
    StreamSignature s = ReadStreamSignature(bytes, length);
    std::vector<uint8_t> more;
    for (int i = 0; i < kIsoMediaReads && s.kind == SignatureKind::kNone && s.moreAt > 0; ++i) {
        start += s.moreAt;
        more.resize(kSignatureBytes);
        uint64_t got = 0;
        if (read(start, more.data(), more.size(), &got) == ReadResult::kFailed || got == 0) break;
        s = ReadIsoMediaBoxes(more.data(), size_t(got));
    }
    s.moreAt = -1;
    return s;
}

XString ContainerTagsMessage(const StreamSignature& signature) {
    XString text = u"The file is MPEG audio inside ";
    text += signature.format;
    text += u", whose tags this module does not write.";
    return text;
}

XString NotMpegAudioMessage(const StreamSignature& signature) {
    XString text = u"The file is not MPEG audio: it is ";
    text += signature.format;
    text += u".";
    return text;
}
