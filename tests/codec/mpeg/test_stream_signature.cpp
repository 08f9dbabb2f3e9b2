// Other audio formats and MPEG audio inside containers, told by their first bytes: files that
// sox and ffmpeg write, and byte-built edge cases of the containers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "codec/mpeg/stream_signature.h"
#include "support/byte_builders.h"
#include "support/narrow.h"
#include "support/temp_dir.h"

namespace {

using testbytes::Be32;
using testbytes::FixtureBytes;
using testbytes::Le16;
using testbytes::Le32;
using testbytes::Noise;

// The first bytes in a heap block of exactly their size, so that the sanitizer catches a read past them.
StreamSignature Read(const std::string& bytes, size_t limit = kSignatureBytes) {
    // The limit stands in for a shorter read: the cut test passes each length below a container's
    // size. Elsewhere kSignatureBytes applies, so a row with 70000 bytes of JUNK or mdat first
    // hides what follows from the reader.
    const size_t n = bytes.size() < limit ? bytes.size() : limit;
    // An empty input still gets a one-byte block, while n stays 0, so the reader is told that it
    // has no bytes.
    std::unique_ptr<uint8_t[]> block(new uint8_t[n ? n : 1]);
    std::memcpy(block.get(), bytes.data(), n);
    return ReadStreamSignature(block.get(), n);
}

// The size field counts what follows it: the four bytes of WAVE and the chunks. With Fmt(1) alone
// the chunks take 24 bytes, so it holds 28 and the whole file is 36 bytes.
std::string Riff(const std::string& id, const std::string& chunks) { return id + Le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; }
// The size field holds the body's length without the pad byte that keeps the next chunk on an even
// offset. A five-byte body is written with size 5 and takes 14 bytes.
std::string Chunk(const std::string& id, const std::string& body) {
    return id + Le32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
// Only the tag varies; the other fields describe 16-bit stereo PCM (44100 * 4 = 176400 bytes a
// second) even for MPEG tags, so the tag alone must decide the kind.
std::string Fmt(uint16_t tag) { return Chunk("fmt ", Le16(tag) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16)); }
std::string Extensible(uint16_t subTag) {
    // Tag 0xFFFE moves the real format into the first two bytes of the sub-format GUID. The
    // extension is 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the GUID. The
    // explicit length of 14 is needed because the literal holds zero bytes.
    return Chunk("fmt ", Le16(0xFFFE) + Le16(2) + Le32(44100) + Le32(176400) + Le16(4) + Le16(16) + Le16(22) + Le16(16) +
                             Le32(3) + Le16(subTag) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14));
}

// Unlike a RIFF chunk, a box counts its own eight-byte header in its size, which is big-endian: a
// body of 3000 bytes gives 3008. A wrong size here would break every walk from box to box.
std::string Box(const std::string& type, const std::string& body) { return Be32(uint32_t(body.size() + 8)) + type + body; }
// An MP4 audio sample entry of the given sound version, its esds naming the object type.
std::string Mp4a(uint8_t objectType, uint16_t version = 0, bool inWave = false) {
    // These fixed fields take 28 bytes, the version being in the tenth. The sample rate is 16.16
    // fixed point, and the shift needs the unsigned literal, as 44100 << 16 does not fit in a
    // signed 32-bit integer.
    std::string fields = std::string(6, '\0') + std::string("\x00\x01", 2) + std::string(1, '\0') + char(version) +
                         std::string(6, '\0') + std::string("\x00\x02\x00\x10", 4) + std::string(4, '\0') +
                         Be32(44100u << 16);
    // The longer sound versions add fields before the child boxes, so these start 28, 44 or 64
    // bytes into the body for versions 0, 1 and 2. A reader that ignores the version looks for the
    // esds in the wrong place.
    fields += std::string(version == 1 ? 16 : version == 2 ? 36 : 0, '\0');
    // Descriptor lengths use the four-byte form, in which each 0x80 byte only says that the number
    // goes on: 80 80 80 0D is 13, the object type and the twelve bytes after it.
    const std::string descriptor = std::string("\x03\x80\x80\x80\x1B\x00\x01\x00\x04\x80\x80\x80\x0D", 13) +
                                   char(objectType) + std::string(12, '\x00') + std::string("\x06\x01\x02", 3);
    // The four zero bytes are the version and flags that an esds box has before its descriptors.
    const std::string esds = Box("esds", std::string(4, '\0') + descriptor);
    return Box("mp4a", fields + (inWave ? Box("wave", esds) : esds));
}
std::string Moov(const std::string& entry) {
    // After the version and flags comes the entry count, 1, and then the sample entry itself.
    const std::string stsd = Box("stsd", std::string(4, '\0') + Be32(1) + entry);
    // The sample entry lies at moov/trak/mdia/minf/stbl/stsd. The mvhd and hdlr boxes stand before
    // the boxes on that path, so a reader has to step over siblings by their size. Both are filled
    // with zeros and tell nothing about the format.
    return Box("moov", Box("mvhd", std::string(100, '\0')) +
                           Box("trak", Box("mdia", Box("hdlr", std::string(24, '\0')) + Box("minf", Box("stbl", stsd)))));
}
std::string Ftyp(const std::string& brand) { return Box("ftyp", brand + Be32(0x200) + brand + "mp41"); }

std::string Matroska(const std::string& codec) {
    const std::string ebml = std::string("\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88", 12) + "matroska";
    // The length of the codec name is one byte with its top bit set as the marker: A_MPEG/L3 has
    // nine characters and gives 0x89. All bytes before it are the same for each codec, so the name
    // alone separates the Matroska rows.
    return ebml + std::string("\x16\x54\xAE\x6B\x90\xAE\x8E\xD7\x81\x01\x83\x81\x02\x86", 14) + char(0x80 | codec.size()) +
           codec;
}

struct Case {
    const char* name;
    std::string bytes;
    SignatureKind kind;
    // True only in the Matroska MP3 row; the WAVE, MP4, MOV and CAF rows with MPEG audio expect
    // false.
    bool framed;
};

TEST(StreamSignature, ContainersByTheirFormatFields) {
    const std::string data = Chunk("data", Noise(1000, 3));
    const std::string mdat = Box("mdat", Noise(3000, 4));
    const Case cases[] = {
        {"WAVE, PCM", Riff("RIFF", Fmt(1) + data), SignatureKind::kOtherFormat, false},
        {"WAVE, MPEG Layer III", Riff("RIFF", Fmt(0x55) + data), SignatureKind::kMpegContainer, false},
        {"WAVE, MPEG Layer II", Riff("RIFF", Chunk("LIST", "INFOab") + Fmt(0x50) + data), SignatureKind::kMpegContainer, false},
        {"WAVE, extensible PCM", Riff("RIFF", Extensible(1) + data), SignatureKind::kOtherFormat, false},
        {"WAVE, extensible MPEG", Riff("RIFF", Extensible(0x55) + data), SignatureKind::kMpegContainer, false},
        {"RF64, ADPCM", Riff("RF64", Chunk("ds64", std::string(28, '\0')) + Fmt(2) + data), SignatureKind::kOtherFormat, false},
        {"RF64, MPEG", Riff("RF64", Chunk("ds64", std::string(28, '\0')) + Fmt(0x55) + data), SignatureKind::kMpegContainer, false},
        // Without its fmt chunk in the bytes, the frame search decides.
        {"WAVE, fmt beyond the bytes", Riff("RIFF", Chunk("JUNK", std::string(70000, '\0')) + Fmt(1)), SignatureKind::kNone, false},
        {"AIFF", "FORM" + Be32(100) + "AIFF" + Noise(100, 5), SignatureKind::kOtherFormat, false},
        {"AIFF-C", "FORM" + Be32(100) + "AIFC" + Noise(100, 5), SignatureKind::kOtherFormat, false},
        {"FLAC", "fLaC" + Noise(100, 6), SignatureKind::kOtherFormat, false},
        {"Ogg", "OggS" + Noise(100, 6), SignatureKind::kOtherFormat, false},
        {"MP4, AAC", Ftyp("M4A ") + Moov(Mp4a(0x40)) + mdat, SignatureKind::kOtherFormat, false},
        {"MP4, MPEG-1 audio", Ftyp("isom") + mdat + Moov(Mp4a(0x6B)), SignatureKind::kMpegContainer, false},
        {"MP4, MPEG-2 audio", Ftyp("isom") + Moov(Mp4a(0x69)) + mdat, SignatureKind::kMpegContainer, false},
        {"MOV, mp4a v1 with its esds in a wave box", Ftyp("qt  ") + Moov(Mp4a(0x6B, 1, true)), SignatureKind::kMpegContainer, false},
        {"MOV, .mp3 entry", Ftyp("qt  ") + Moov(Box(".mp3", std::string(28, '\0'))), SignatureKind::kMpegContainer, false},
        // Its track list after the media data, beyond the bytes: nothing known.
        {"MP4, moov beyond the bytes", Ftyp("M4A ") + Box("mdat", Noise(70000, 4)) + Moov(Mp4a(0x40)), SignatureKind::kNone, false},
        {"MP4, moov cut by the bytes", Ftyp("M4A ") + Moov(Mp4a(0x40)).substr(0, 60), SignatureKind::kNone, false},
        {"Matroska, MP3", Matroska("A_MPEG/L3"), SignatureKind::kMpegContainer, true},
        {"Matroska, Vorbis", Matroska("A_VORBIS"), SignatureKind::kOtherFormat, false},
        {"Matroska, video only", Matroska("V_VP9"), SignatureKind::kNone, false},
        {"CAF, MP3", "caff" + std::string("\x00\x01\x00\x00", 4) + "desc" + std::string(16, '\0') + ".mp3" + std::string(20, '\0'),
         SignatureKind::kMpegContainer, false},
        {"CAF, ALAC", "caff" + std::string("\x00\x01\x00\x00", 4) + "desc" + std::string(16, '\0') + "alac" + std::string(20, '\0'),
         SignatureKind::kOtherFormat, false},
    };
    for (const Case& c : cases) {
        // Read gives the reader the first bytes and no way to fetch more, which is why a moov
        // behind 70000 bytes of media data gives kNone here. The same layout read through ReadFile
        // is told by its track list.
        const StreamSignature s = Read(c.bytes);
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(s.framed, c.framed) << c.name;
        // Another format and a container are named; nothing known is not.
        EXPECT_EQ(s.format.IsEmpty(), c.kind == SignatureKind::kNone) << c.name;
    }
    EXPECT_EQ(Narrow(ContainerTagsMessage(Read(Matroska("A_MPEG/L3")))),
              "The file is MPEG audio inside a Matroska file, whose tags this module does not write.");
    // The number in the message is the fmt tag, 2, as four hex digits.
    EXPECT_EQ(Narrow(NotMpegAudioMessage(Read(Riff("RIFF", Fmt(2) + data)))),
              "The file is not MPEG audio: it is a WAVE file of format 0x0002.");
    // The four-byte marker is enough to name the format, with nothing after it.
    EXPECT_EQ(Narrow(NotMpegAudioMessage(Read("fLaC"))), "The file is not MPEG audio: it is a FLAC file.");
}

// The bytes of a file read at an offset, as the file calls read them.
StreamSignature ReadFile(const std::string& file, bool readsFail = false) {
    const size_t n = file.size() < kSignatureBytes ? file.size() : kSignatureBytes;
    return ReadFileSignature(reinterpret_cast<const uint8_t*>(file.data()), n, 0,
                             [&](int64_t offset, uint8_t* out, uint64_t want, uint64_t* got) {
                                 // A failed read leaves both the buffer and the count untouched.
                                 if (readsFail) return ReadResult::kFailed;
                                 // An offset past the end is pulled back to the file size, so that
                                 // the subtraction below cannot wrap around. For a 100-byte file,
                                 // offset 150 gives a count of 0, and offset 90 with 16 bytes
                                 // wanted gives 10; both return kShort.
                                 const uint64_t from = uint64_t(offset) < file.size() ? uint64_t(offset) : file.size();
                                 *got = want < file.size() - from ? want : file.size() - from;
                                 std::memcpy(out, file.data() + from, size_t(*got));
                                 return *got == want ? ReadResult::kRead : ReadResult::kShort;
                             });
}

// An MP4 file's track list after media data that fill more than the first bytes is read where
// the top-level boxes say it starts.
TEST(StreamSignature, TrackListAfterTheMediaData) {
    const std::string mdat = Box("mdat", Noise(200000, 4));
    // A size of 1 says that the real size follows the type as 64 bits. It counts the 16-byte
    // header too: 150000 + 16 = 150016, written as a zero high half and the low half.
    const std::string wide = Be32(1) + "mdat" + std::string("\0\0\0\0", 4) + Be32(150016) + Noise(150000, 5);
    EXPECT_EQ(ReadFile(Ftyp("M4A ") + mdat + Moov(Mp4a(0x40))).kind, SignatureKind::kOtherFormat);
    // The nine-byte free box means that the track list does not directly follow the media data,
    // and starts at an odd distance from it.
    EXPECT_EQ(ReadFile(Ftyp("isom") + mdat + Box("free", "x") + Moov(Mp4a(0x6B))).kind, SignatureKind::kMpegContainer);
    EXPECT_EQ(ReadFile(Ftyp("isom") + wide + Moov(Mp4a(0x6B))).kind, SignatureKind::kMpegContainer);
    // A track list larger than one read is read from its start, and tells when it fits.
    const std::string big = Box("moov", Box("udta", Noise(70000, 6)) + Moov(Mp4a(0x40)).substr(8));
    // The udta box pushes the trak box more than 70000 bytes into moov, beyond what one read
    // holds, so the AAC entry is not seen and the answer is kNone. The substr(8) above drops the
    // inner moov header, leaving its children as siblings of udta.
    EXPECT_EQ(ReadFile(Ftyp("M4A ") + Box("mdat", Noise(1000, 4)) + big).kind, SignatureKind::kNone);
    // The same file as in the first check, but with failing reads: the result is kNone, not a
    // guess from the ftyp brand.
    EXPECT_EQ(ReadFile(Ftyp("M4A ") + mdat + Moov(Mp4a(0x40)), true).kind, SignatureKind::kNone);
    // The boxes end without a track list, so the format stays unknown.
    EXPECT_EQ(ReadFile(Ftyp("M4A ") + mdat).kind, SignatureKind::kNone);
    EXPECT_EQ(ReadFile(Riff("RIFF", Fmt(1))).kind, SignatureKind::kOtherFormat);
}

// Raw MPEG audio, junk, and every cut of a container's first bytes: nothing is read past them.
TEST(StreamSignature, RawStreamsAndCutContainersSayNothing) {
    for (const char* name : {"lame_cbr128.mp3", "lame_vbr_v2.mp3", "twolame_l2_128.mp2", "layer1_44k_128.mp1", "vbri.mp3"})
        EXPECT_EQ(Read(FixtureBytes(name)).kind, SignatureKind::kNone) << name;
    EXPECT_EQ(Read(Noise(5000, 9)).kind, SignatureKind::kNone);
    EXPECT_EQ(Read("").kind, SignatureKind::kNone);
    // These take the longer paths through the parsers: the extensible fmt, and a version 2 sound
    // entry with its esds inside a wave box.
    const std::string containers[] = {Riff("RIFF", Extensible(1)), Ftyp("isom") + Moov(Mp4a(0x6B, 2, true)),
                                      Matroska("A_MPEG/L2"), std::string("caff\x00\x01\x00\x00", 8) + "desc"};
    // The results are dropped, since a cut may or may not leave enough to tell the format. The
    // check is the exact-size block in Read, which needs a sanitizer build to report a read past
    // the end.
    for (const std::string& c : containers)
        for (size_t n = 0; n < c.size(); ++n) Read(c, n);
}

// What sox and ffmpeg write: refused by format, or MPEG audio inside the container.
TEST(StreamSignature, FilesMadeBySoxAndFfmpeg) {
    TempDir dir;
    const std::string sine = dir.File("sine.wav");
    const std::string mp3 = dir.File("sine.mp3");
    // One second of a 440 Hz sine, as WAVE and as 128 kbit/s MP3; the commands below take one or
    // the other as input. sox, lame and ffmpeg must be on the path, or the test fails instead of
    // being skipped.
    const std::string make = "sox -D -n -r 44100 -c 2 -b 16 " + sine + " synth 1 sine 440 && lame --quiet -b 128 " +
                             sine + " " + mp3;
    ASSERT_EQ(std::system(make.c_str()), 0);
    struct Made {
        const char* name;
        const char* command;  // %in: the sine wave (%mp3: as MP3, for the containers), %out: the file
        SignatureKind kind;
    };
    // The tools choose the container from the extension in the name, so renaming a row can change
    // what is tested. The long rows play the one-second input 41 times; at 128 kbit/s (16000 bytes
    // a second) the MP3 data alone come to about 656000 bytes.
    const Made made[] = {
        {"pcm24.wav", "sox %in -b 24 %out", SignatureKind::kOtherFormat},
        {"float.wav", "sox %in -e floating-point -b 32 %out", SignatureKind::kOtherFormat},
        {"adpcm.wav", "ffmpeg -v error -i %in -c:a adpcm_ms %out", SignatureKind::kOtherFormat},
        {"rf64.wav", "ffmpeg -v error -i %in -rf64 always %out", SignatureKind::kOtherFormat},
        {"pcm.w64", "sox %in %out", SignatureKind::kOtherFormat},
        {"sine.flac", "sox %in %out", SignatureKind::kOtherFormat},
        {"sine.aiff", "sox %in %out", SignatureKind::kOtherFormat},
        {"sine.ogg", "ffmpeg -v error -i %in -c:a libvorbis %out", SignatureKind::kOtherFormat},
        {"sine.m4a", "ffmpeg -v error -i %in -c:a aac %out", SignatureKind::kOtherFormat},
        {"sine.mka", "ffmpeg -v error -i %in -c:a flac %out", SignatureKind::kOtherFormat},
        {"mp3.wav", "ffmpeg -v error -i %mp3 -c:a copy %out", SignatureKind::kMpegContainer},
        {"mp3.mp4", "ffmpeg -v error -i %mp3 -c:a copy %out", SignatureKind::kMpegContainer},
        {"mp3fast.mp4", "ffmpeg -v error -i %mp3 -c:a copy -movflags +faststart %out", SignatureKind::kMpegContainer},
        {"mp3.mkv", "ffmpeg -v error -i %mp3 -c:a copy %out", SignatureKind::kMpegContainer},
        // Long enough for the media data to fill the first bytes: the track list follows it.
        {"long.m4a", "ffmpeg -v error -stream_loop 40 -i %in -c:a aac %out", SignatureKind::kOtherFormat},
        {"long.mp4", "ffmpeg -v error -stream_loop 40 -i %mp3 -c:a copy %out", SignatureKind::kMpegContainer},
    };
    for (const Made& m : made) {
        std::string command = m.command;
        // Replaces the first occurrence of each placeholder and skips those that the command
        // lacks, so a command can use each one once.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"%in", sine}, {"%mp3", mp3}, {"%out", dir.File(m.name)}})
            if (const size_t at = command.find(from); at != std::string::npos) command.replace(at, from.size(), to);
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // ReadFile is needed here, not Read: in the long rows the track list lies past the first
        // bytes and is reached only through the read callback.
        EXPECT_EQ(ReadFile(ReadWholeFile(dir.File(m.name))).kind, m.kind) << m.name;
    }
}

}  // namespace
