// Decoding through clDecoder: block positions, seeking against the full decode, feed mode,
// state across Opens, and the files that must not open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "common/net/xnetfile.h"
#include "platform/fault_plan.h"
#include "support/byte_builders.h"
#include "support/float_decode.h"
#include "support/http_server.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"
#include "support/wide.h"

using testbytes::FixtureBytes;
using testbytes::FixturePath;
using testbytes::Le32;
using testbytes::Noise;

namespace {

// After a seek libmpg123 decodes the same samples, but a mono or MPEG-2 stream's synthesis
// filter may enter them at another step of its ring: values may differ in the last bit of a
// float (far below a 16-bit step).
constexpr float kSeekTolerance = 1e-5f;

bool Near(const float* a, const float* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (std::fabs(a[i] - b[i]) > kSeekTolerance) return false;
    return true;
}

// The seek decode equals (within the tolerance) the full decode from `start` on, from its first
// sample on (a seek into the first frames too: nothing decoded before it may sound in it). It may
// run on past the full decode's end only by the padding libmpg123 then keeps (at most a frame).
void ExpectContinuous(const FloatDecode& full, const FloatDecode& part, int64_t start, const std::string& what) {
    const size_t ch = full.Channels();
    ASSERT_GE(start, 0) << what;
    const size_t n = std::min(part.Frames(), full.Frames() - size_t(start));
    EXPECT_TRUE(Near(full.pcm.data() + start * ch, part.pcm.data(), n * ch)) << what;
    EXPECT_LE(part.Frames() - n, 1152u) << what;
    EXPECT_TRUE(part.finished) << what;
}

struct SeekFile {
    const char* file;
    int64_t pcmOffset;  // where position 0 lies in the PCM: the VBRI trims stay in it
};

// Every test reads its options from a store of its own.
class DecoderStream : public ::testing::Test {
    ScopedRegistry registry;
};

const SeekFile kSeekFiles[] = {
    {"lame_cbr128.mp3", 0},  {"lame_vbr_v2.mp3", 0},         {"lame_notag.mp3", 0},
    {"vbri.mp3", 2257},      {"twolame_l2_128.mp2", 0},      {"lame_mpeg2_22k_mono.mp3", 0},
    {"xing_nolame.mp3", 0},  {"lame_mpeg25_8k_mono.mp3", 0},  {"layer1_44k_128.mp1", 0},
    {"lame_freeformat_400.mp3", 0}, {"twolame_freeformat_400.mp2", 0},
};

// Small files lie whole in libmpg123's index after Open: every seek is exact, and the first
// block after it reports the position asked for.
TEST_F(DecoderStream, SeekRightAfterOpenIsExactWithinTheIndex) {
    for (const SeekFile& f : kSeekFiles) {
        FloatDecode full(FixturePath(f.file));
        ASSERT_TRUE(full.opened && full.Run()) << f.file;
        const int64_t total = int64_t(full.Frames()) - f.pcmOffset;
        for (int64_t p : {int64_t(1), int64_t(1000), total / 2, total - 300}) {
            FloatDecode part(FixturePath(f.file));
            ASSERT_TRUE(part.opened);
            EXPECT_EQ(part.decoder.SetPosition(uint64_t(p)), 1);
            ASSERT_TRUE(part.Run());
            const std::string what = std::string(f.file) + " at " + std::to_string(p);
            ExpectContinuous(full, part, p + f.pcmOffset, what);
            EXPECT_EQ(part.Frames(), full.Frames() - size_t(p + f.pcmOffset)) << what;
            EXPECT_EQ(part.blocks.front().positionMs, p * 1000 / int64_t(full.format.nSamplesPerSec)) << what;
        }
    }
}

// Positions count from the first sample libmpg123 delivers: block n starts at the sum of the
// blocks before it, also after a seek back into what was decoded already.
TEST_F(DecoderStream, PositionsFollowThePcmAcrossABackwardSeek) {
    for (const SeekFile& f : kSeekFiles) {
        FloatDecode full(FixturePath(f.file));
        ASSERT_TRUE(full.opened && full.Run()) << f.file;
        const int64_t rate = full.format.nSamplesPerSec;
        for (const Block& b : full.blocks)
            EXPECT_EQ(b.positionMs, std::max<int64_t>(0, int64_t(b.firstSample) - f.pcmOffset) * 1000 / rate) << f.file;

        // Back into what was decoded, and back to the start.
        for (int64_t share : {3, 0}) {
            FloatDecode part(FixturePath(f.file));
            ASSERT_TRUE(part.opened && part.Run(2));
            const int64_t back = share ? int64_t(part.Frames()) / share : 0;
            part.pcm.clear();
            part.blocks.clear();
            part.decoder.SetPosition(uint64_t(back));
            ASSERT_TRUE(part.Run());
            const std::string what = std::string(f.file) + " back to " + std::to_string(back);
            ExpectContinuous(full, part, back + f.pcmOffset, what);
            EXPECT_EQ(part.blocks.front().positionMs, back * 1000 / rate) << what;
        }
    }
}

// Each block reports the bitrate of the frames it came from, not the stream's average (which
// counts the Info frame too); an empty last block has no frames and reports the average.
TEST_F(DecoderStream, BlocksReportTheBitrateOfTheirFrames) {
    FloatDecode cbr(FixturePath("lame_cbr128.mp3"));
    ASSERT_TRUE(cbr.opened && cbr.Run());
    const uint32_t average = cbr.open.audioInfo.bitrate;
    EXPECT_NE(average, 128000u);
    for (const Block& b : cbr.blocks) EXPECT_EQ(b.bitrate, b.bytes ? 128000u : average);
}

// Four-minute files made here by lame and twolame (and the VBRI script), so that seeks reach far
// beyond what libmpg123 indexed while Open read ahead. A seek to any sample, in the first frames,
// the middle or the last frame, gives sample for sample what mpg123 decodes from there, and the
// decode ends exactly where mpg123's does.
TEST_F(DecoderStream, LocalSeeksGiveTheFullDecodeFromTheTarget) {
    TempDir dir;
    // Each file is checked below.
    ASSERT_TRUE(MakeSeekTestFiles(dir, std::string(SONVALTRIX_PYTHON) + " " + SONVALTRIX_FIXTURES +
                                           "/make_frames.py vbri " + dir.File("noheader.mp3") + " " +
                                           dir.File("vbri.mp3")));
    const SeekFile files[] = {{"cbr.mp3", 0},    {"vbr.mp3", 0},    {"abr.mp3", 0},
                              {"noheader.mp3", 0}, {"layer2.mp2", 0}, {"vbri.mp3", 2257}};
    for (const SeekFile& f : files) {
        const std::string path = dir.File(f.file);
        const std::string raw = dir.File("full.f32");
        ASSERT_EQ(std::system(("mpg123 -q -e f32 -s " + path + " > " + raw).c_str()), 0);
        const std::string bytes = ReadWholeFile(raw);
        std::vector<float> full(bytes.size() / 4);
        std::memcpy(full.data(), bytes.data(), full.size() * 4);
        const int64_t total = int64_t(full.size() / 2) - f.pcmOffset;
        ASSERT_GT(total, 240 * 44100 - 2304) << f.file;
        // The first frames (without gapless data a seek there once started from what Open had
        // decoded), frames of no round position, 10 / 50 / 90 / 99.9 % and the last sample.
        const int64_t targets[] = {1, 3 * 1152 + 7, 37 * 1152 + 5, total / 10, total / 2, total * 9 / 10,
                                   total * 999 / 1000, total - 1};
        for (int64_t p : targets) {
            FloatDecode part(path);
            ASSERT_TRUE(part.opened) << f.file;
            part.decoder.SetPosition(uint64_t(p));
            // Far from the end three blocks show it; near the end the decode runs out.
            const bool toEnd = p >= total * 999 / 1000;
            ASSERT_TRUE(part.Run(toEnd ? SIZE_MAX : 3)) << f.file;
            const std::string what = std::string(f.file) + " at " + std::to_string(p);
            const size_t from = size_t(p + f.pcmOffset) * 2;
            ASSERT_LE(from + part.pcm.size(), full.size()) << what;
            EXPECT_TRUE(std::equal(part.pcm.begin(), part.pcm.end(), full.begin() + int64_t(from))) << what;
            // The blocks right after a seek are full: the reads up to a far target are the seek's.
            EXPECT_EQ(part.Frames(), toEnd ? size_t(total - p) : size_t(3 * 22050)) << what;
            EXPECT_EQ(part.blocks.front().positionMs, p * 1000 / 44100) << what;
        }
        // Seeks one after another on one decoder: back, far ahead, back again.
        FloatDecode again(path);
        ASSERT_TRUE(again.opened && again.Run(2)) << f.file;
        for (int64_t p : {total / 3, total - 5000, int64_t(1000)}) {
            again.pcm.clear();
            again.decoder.SetPosition(uint64_t(p));
            ASSERT_TRUE(again.Run(2)) << f.file;
            EXPECT_EQ(again.Frames(), size_t(std::min<int64_t>(2 * 22050, total - p))) << f.file << " then at " << p;
            const size_t from = size_t(p + f.pcmOffset) * 2;
            EXPECT_TRUE(std::equal(again.pcm.begin(), again.pcm.end(), full.begin() + int64_t(from)))
                << f.file << " then at " << p;
        }
    }
}

// Mono and MPEG-2 streams too: their synthesis filter enters a frame at one of several steps of
// its ring, and a seek lands on the step a decode from the start has, so the samples after it are
// bit for bit mpg123's (eight targets in a row cover every step). The same seeks again on a
// decoder that decoded to the end first, which knows where every frame lies: libmpg123 would then
// land straight on the frame, and an MPEG-2 stream's first frames there once left the ring a frame
// out of step (1-ulp differences from the target on).
TEST_F(DecoderStream, SeeksOnMonoAndMpeg2StreamsAreBitExact) {
    TempDir dir;
    const std::string wav = dir.File("sweep.wav");
    std::string make = "sox -D -n -r 44100 -c 2 -b 16 " + wav + " synth 20 sine 100-8000 sine 300-6000 vol 0.5";
    make += " && lame --quiet -m m -V2 " + wav + " " + dir.File("mono.mp3");
    make += " && lame --quiet -t -m m -V2 " + wav + " " + dir.File("mono_noheader.mp3");
    make += " && lame --quiet --resample 22.05 -V4 " + wav + " " + dir.File("mpeg2.mp3");
    make += " && lame --quiet -t --resample 22.05 -V4 " + wav + " " + dir.File("mpeg2_noheader.mp3");
    make += " && lame --quiet -m m --resample 22.05 -V4 " + wav + " " + dir.File("mpeg2_mono.mp3");
    ASSERT_EQ(std::system(make.c_str()), 0);
    for (const char* name : {"mono.mp3", "mono_noheader.mp3", "mpeg2.mp3", "mpeg2_noheader.mp3", "mpeg2_mono.mp3"}) {
        const std::string path = dir.File(name);
        const std::vector<float> full = Mpg123Floats(path, dir);
        FloatDecode ahead(path);
        ASSERT_TRUE(ahead.opened && ahead.Run()) << name;
        ASSERT_EQ(ahead.pcm, full) << name;
        const size_t ch = ahead.Channels();
        const int64_t spf = ahead.format.nSamplesPerSec > 32000 ? 1152 : 576;
        for (bool decodedToEnd : {false, true}) {
            for (int64_t j = 0; j < 8; ++j) {
                const int64_t p = 40 * spf + j * spf + 3;
                FloatDecode fresh(path);
                FloatDecode& part = decodedToEnd ? ahead : fresh;
                part.pcm.clear();
                part.decoder.SetPosition(uint64_t(p));
                ASSERT_TRUE(part.Run()) << name;
                const std::string what = std::string(name) + " at " + std::to_string(p) + (decodedToEnd ? " after the end" : "");
                ASSERT_EQ(part.pcm.size() + size_t(p) * ch, full.size()) << what;
                EXPECT_TRUE(std::equal(part.pcm.begin(), part.pcm.end(), full.begin() + p * int64_t(ch))) << what;
            }
        }
    }
}

// A seek whose input refuses to move answers 0. Refused before anything moved (the restart from
// the stream's first bytes), the decode goes on as if none was asked; refused once the decoder had
// moved, the stream ends: no audio from elsewhere is handed out under the target's position.
TEST_F(DecoderStream, SeekTheInputRefusesAnswersZero) {
    const std::string path = FixturePath("lame_vbr_v2.mp3");
    FloatDecode full(path);
    ASSERT_TRUE(full.opened && full.Run());
    for (uint64_t nth : {1, 2}) {
        FloatDecode d(path);
        ASSERT_TRUE(d.opened);
        platform::FaultPlan plan;
        plan.call = platform::FaultCall::kSeek;
        plan.nth = nth;
        platform::ArmFaultPlan(plan);
        EXPECT_EQ(d.decoder.SetPosition(44100), 0) << nth;
        platform::DisarmFaultPlan();
        if (nth == 1) {
            ASSERT_TRUE(d.Run());
            EXPECT_EQ(d.pcm, full.pcm);
        } else {
            d.Run();
            EXPECT_TRUE(d.pcm.empty());
        }
    }
}

// A VBR stream without any header is only found VBR by its frames; a seek right after Open must
// still move (its total is not known yet).
TEST_F(DecoderStream, SeekWorksOnVbrWithoutHeaderBeforeTheFirstBlock) {
    TempDir dir;
    std::string bytes = ReadWholeFile(FixturePath("vbri.mp3"));
    ASSERT_EQ(uint8_t(bytes[417]), 0xFF);
    const std::string path = dir.File("vbr_noheader.mp3");
    WriteWholeFile(path, bytes.substr(417));
    FloatDecode full(path);
    ASSERT_TRUE(full.opened && full.Run());
    FloatDecode part(path);
    part.decoder.SetPosition(44100);
    ASSERT_TRUE(part.Run());
    ExpectContinuous(full, part, 44100, "headerless VBR");
    // With no total yet, nothing bounds the target: the farthest one must not overflow the
    // position, and the stream ends.
    // The same on a file whose lying APE footer claims every byte: the samples decoded after the
    // target must still fit the count.
    const std::string lyingApe = std::string("APETAGEX\xD0\x07\0\0", 12);
    const std::string cbr = ReadWholeFile(FixturePath("lame_notag.mp3"));
    const uint32_t whole = uint32_t(cbr.size() + 32);
    const std::string footer = lyingApe + std::string(reinterpret_cast<const char*>(&whole), 4) +
                               std::string("\x01\0\0\0", 4) + std::string(12, '\0');
    WriteWholeFile(dir.File("lying_ape.mp3"), cbr + footer);
    for (const std::string& farPath : {path, dir.File("lying_ape.mp3")}) {
        FloatDecode far(farPath);
        EXPECT_EQ(far.decoder.SetPosition(UINT64_MAX), 1);
        ASSERT_TRUE(far.Run(1000)) << farPath;
        EXPECT_TRUE(far.finished) << farPath;
        for (const Block& b : far.blocks) EXPECT_GE(b.positionMs, 0) << farPath;
    }
}

// Feed mode gives the PCM of file mode, whatever the size of the pushed pieces.
TEST_F(DecoderStream, FeedModeGivesTheFileModePcm) {
    for (const char* file : {"lame_vbr_v2.mp3", "example.mp3", "twolame_l2_128.mp2", "layer1_44k_128.mp1"}) {
        FloatDecode full(FixturePath(file));
        ASSERT_TRUE(full.opened && full.Run()) << file;
        const std::string bytes = ReadWholeFile(FixturePath(file));
        for (size_t chunk : {size_t(1), size_t(417), size_t(100000)}) {
            clDecoder d(nullptr);
            CommandParams c{};
            c.text = u"Highest Quality";
            d.Set(u"Decode As", &c);
            OpenParams op{};
            op.flags = OPEN_FEED;
            ASSERT_EQ(d.Open(&op), 1);
            std::vector<float> pcm;
            for (size_t at = 0; at < bytes.size(); at += chunk) {
                DecodeBlockData b{};
                b.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data() + at));
                b.bytes = uint32_t(std::min(chunk, bytes.size() - at));
                ASSERT_EQ(d.DecodeBlock(&b), 1);
                EXPECT_EQ(b.bitrate, 0u);
                const float* f = reinterpret_cast<const float*>(b.data);
                pcm.insert(pcm.end(), f, f + b.bytes / 4);
            }
            EXPECT_EQ(pcm, full.pcm) << file << " in pieces of " << chunk;
            EXPECT_EQ(d.SetPosition(0), 0);
            DecodeBlockData empty{};
            EXPECT_EQ(d.DecodeBlock(&empty), 1);
            EXPECT_EQ(empty.bytes, 0u);
        }
    }
}

// A second Open on the same decoder knows nothing of the first file: its format, encoder
// header, length and positions are its own.
TEST_F(DecoderStream, SecondOpenStartsFromAResetStream) {
    FloatDecode first(FixturePath("lame_mpeg2_22k_mono.mp3"));
    ASSERT_TRUE(first.opened && first.Run());
    FloatDecode alone(FixturePath("lame_notag.mp3"));
    ASSERT_TRUE(alone.opened && alone.Run());

    std::u16string wide = Wide(FixturePath("lame_notag.mp3"));
    OpenParams op{};
    op.path = wide.c_str();
    op.flags = OPEN_DECODE | OPEN_AUDIOINFO;
    ASSERT_EQ(first.decoder.Open(&op), 1);
    EXPECT_EQ(0, std::memcmp(op.audioInfo.format.bytes, alone.open.audioInfo.format.bytes, 18));
    // Packed fields: copied before comparing.
    const uint64_t lengths[] = {op.audioInfo.lengthMs, alone.open.audioInfo.lengthMs};
    const uint32_t bitrates[] = {op.audioInfo.bitrate, alone.open.audioInfo.bitrate};
    EXPECT_EQ(lengths[0], lengths[1]);
    EXPECT_EQ(bitrates[0], bitrates[1]);
    std::vector<float> pcm;
    for (;;) {
        DecodeBlockData d{};
        ASSERT_EQ(first.decoder.DecodeBlock(&d), 1);
        const float* f = reinterpret_cast<const float*>(d.data);
        pcm.insert(pcm.end(), f, f + d.bytes / 4);
        if (d.finished) break;
    }
    EXPECT_EQ(pcm, alone.pcm);
}

// Files that are no MPEG audio open with Open answering 0; decoding calls then fail without
// touching anything.
TEST_F(DecoderStream, NonAudioInputsDoNotOpen) {
    TempDir dir;
    WriteWholeFile(dir.File("empty.mp3"), "");
    WriteWholeFile(dir.File("noise.mp3"), Noise(200000, 12345));
    for (const std::string& path : {dir.File("empty.mp3"), dir.File("noise.mp3"), dir.Path(), dir.File("missing.mp3")}) {
        FloatDecode d(path);
        EXPECT_FALSE(d.opened) << path;
        DecodeBlockData b{};
        EXPECT_EQ(d.decoder.DecodeBlock(&b), 0) << path;
        EXPECT_EQ(d.decoder.SetPosition(1000), 1) << path;
    }
}

}  // namespace

namespace {

std::string Utf16Bytes(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += {c, '\0'};
    return out;
}

// "Mp3DecodeTo" picks the output format at every Open (forced float wins), and the output block
// holds half a second of it in whole sample frames.
TEST(DecoderOptions, OutputFormatAndBlockSizeFollowTheStore) {
    struct Case {
        uint32_t value;
        bool highestQuality;
        uint16_t tag, bits;
        bool dither;
    };
    const Case cases[] = {
        {0, false, 1, 16, false}, {1, false, 1, 24, false}, {2, false, 1, 32, false}, {3, false, 3, 32, false},
        {4, false, 1, 16, true},  {5, false, 1, 24, true},  {7, false, 1, 16, false}, {4, true, 3, 32, false},
    };
    for (const Case& c : cases) {
        char line[64];
        std::snprintf(line, sizeof line, "\"Mp3DecodeTo\"=dword:%08x", c.value);
        ScopedRegistry registry(RegistryFile("Software\\Brennowick\\Sonvaltrix\\CodecOptions", {line}));
        const std::string tracePath = registry.Folder().File("trace.txt");
        const int fd = ::open(tracePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const HostLogContext logs{nullptr, nullptr, platform::HandleFromDescriptor(fd)};
        for (const char* file : {"lame_cbr128.mp3", "lame_mpeg2_22k_mono.mp3"}) {
            clDecoder d(&logs);
            if (c.highestQuality) {
                CommandParams q{};
                q.text = u"Highest Quality";
                d.Set(u"Decode As", &q);
            }
            std::u16string path = Wide(FixturePath(file));
            OpenParams op{};
            op.path = path.c_str();
            op.flags = OPEN_DECODE | OPEN_AUDIOINFO;
            ASSERT_EQ(d.Open(&op), 1);
            WAVEFORMATEX f;
            std::memcpy(&f, op.audioInfo.format.bytes, sizeof f);
            EXPECT_EQ(f.wFormatTag, c.tag) << c.value;
            EXPECT_EQ(f.wBitsPerSample, c.bits) << c.value;
            DecodeBlockData b{};
            ASSERT_EQ(d.DecodeBlock(&b), 1);
            const uint32_t half = f.nAvgBytesPerSec / 2;
            EXPECT_EQ(b.bytes, std::max(half - half % f.nBlockAlign, 32768u - 32768u % f.nBlockAlign)) << file;
            // The next block starts where this one ended, the samples still pending counted in
            // the output format's bytes.
            DecodeBlockData next{};
            ASSERT_EQ(d.DecodeBlock(&next), 1);
            const int64_t position = next.positionMs;  // a packed field: copied before comparing
            EXPECT_EQ(position, int64_t(b.bytes) * 1000 / f.nAvgBytesPerSec) << file << " " << c.value;
        }
        ::close(fd);
        const bool traced = ReadWholeFile(tracePath).find(Utf16Bytes("Using Dither: -dither=\"0\"")) != std::string::npos;
        EXPECT_EQ(traced, c.dither) << c.value;
    }
}

}  // namespace

namespace {

// An APEv2 tag with header and footer around items of itemBytes bytes.
std::string ApeTag(size_t itemBytes) {
    const uint32_t size = uint32_t(itemBytes + 32);  // items and footer
    auto block = [&](uint32_t flags) {
        return "APETAGEX" + Le32(2000) + Le32(size) + Le32(1) + Le32(flags) + std::string(8, '\0');
    };
    return block(0xA0000000u) + std::string(itemBytes, 'x') + block(0x80000000u);
}

std::string Id3v1() { return "TAG" + std::string(125, ' '); }

// An ID3v2 tag of size body bytes; with flag 0x10 a v2.4 tag has a footer, an older one none.
std::string Id3v2(uint32_t size, char version = '\x03', char flags = '\0') {
    const std::string fields = std::string{version, '\0', flags} + testbytes::Syncsafe(size);
    const bool footer = version >= 4 && (flags & 0x10);
    return "ID3" + fields + std::string(size, '\0') + (footer ? "3DI" + fields : "");
}

// Opens a file for its audio info; its data bytes tell where the stream analysis put the audio.
AudioInfo InfoOf(const std::string& path) {
    clDecoder d(nullptr);
    std::u16string wide = Wide(path);
    OpenParams op{};
    op.path = wide.c_str();
    op.flags = OPEN_AUDIOINFO;
    EXPECT_EQ(d.Open(&op), 1) << path;
    return op.audioInfo;
}

// A stream without a length takes its bitrate from the byte count of its Xing or Info header,
// where the local file has its own size: the same bitrate, and the same length.
TEST_F(DecoderStream, StreamWithoutLengthHasTheBitrateOfItsEncoderHeader) {
    TestHttpServer server;
    ASSERT_TRUE(server.Running());
    for (const char* name : {"lame_vbr_v2.mp3", "lame_cbr128.mp3"}) {
        const AudioInfo local = InfoOf(FixturePath(name));
        const AudioInfo stream = InfoOf(server.Url(std::string("/nolength/") + name));
        // Packed fields: copied before comparing.
        const uint32_t bitrates[] = {stream.bitrate, local.bitrate};
        const uint64_t lengths[] = {stream.lengthMs, local.lengthMs};
        EXPECT_EQ(bitrates[0], bitrates[1]) << name;
        EXPECT_EQ(lengths[0], lengths[1]) << name;
    }
}

// Tags and junk around the audio are cut off the data range, and the PCM stays that of the bare
// file, also after a seek: trailing APE and ID3v1 blocks, an APE tag whose header looks like an
// ID3v1 start ("TAG" right after "APE"), a leading ID3v2 tag larger than a read, leading junk
// longer than one search window (the whole first read is searched before the next), and junk
// longer than a whole read (that read is never fed, so libmpg123's offsets start after it).
TEST_F(DecoderStream, DataRangeLeavesOutTagsAndLeadingJunk) {
    const std::string audio = FixtureBytes("lame_vbr_v2.mp3");
    struct Case {
        const char* what;
        std::string before, after;
    };
    const Case cases[] = {
        {"APEv2 and ID3v1 at the end", "", ApeTag(300) + Id3v1()},
        {"APE tag of 131 bytes", "", ApeTag(67)},
        {"ID3v2 of 100000 bytes", Id3v2(100000), ""},
        {"ID3v2.4 with a footer", Id3v2(300, '\x04', '\x10'), ""},
        // A bit v2.3 does not define adds no footer (ffmpeg decodes that file the same way).
        {"ID3v2.3 with the bit of a v2.4 footer", Id3v2(300, '\x03', '\x10'), ""},
        {"40000 bytes of junk", std::string(40000, '\0'), ""},
        {"70000 bytes of junk", std::string(70000, '\0'), ""},
        {"everything", Id3v2(70000) + std::string(500, '\0'), ApeTag(10) + Id3v1()},
    };
    FloatDecode bare(FixturePath("lame_vbr_v2.mp3"));
    ASSERT_TRUE(bare.opened && bare.Run());
    FloatDecode bareSeek(FixturePath("lame_vbr_v2.mp3"));
    bareSeek.decoder.SetPosition(44100);
    ASSERT_TRUE(bareSeek.opened && bareSeek.Run());
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.File("tagged.mp3");
        WriteWholeFile(path, c.before + audio + c.after);
        const uint64_t dataBytes = InfoOf(path).dataBytes;  // a packed field: copied before comparing
        EXPECT_EQ(dataBytes, audio.size()) << c.what;
        FloatDecode tagged(path);
        ASSERT_TRUE(tagged.opened && tagged.Run()) << c.what;
        EXPECT_EQ(tagged.pcm, bare.pcm) << c.what;
        FloatDecode seek(path);
        seek.decoder.SetPosition(44100);
        ASSERT_TRUE(seek.opened && seek.Run()) << c.what;
        EXPECT_EQ(seek.pcm, bareSeek.pcm) << c.what << " after a seek";
    }
}

// A leading tag larger than a read is held once, in the stream's copy of its bytes, never also in
// the input buffer (a 256 MB tag would cost twice that).
TEST_F(DecoderStream, LeadingTagIsHeldOnce) {
    TempDir dir;
    const std::string path = dir.File("tagged.mp3");
    const std::string tag = Id3v2(1000000);
    WriteWholeFile(path, tag + FixtureBytes("lame_cbr128.mp3"));
    XNetFile input;
    ASSERT_TRUE(input.Open(Wide(path).c_str()));
    clsmpeg123 s;
    const HostLogContext logsOff{nullptr, nullptr, nullptr};
    ASSERT_TRUE(s.Init(&input, &logsOff, kOutputFloat, 0, u"", false, 0, -1));
    ASSERT_EQ(s.LeadingTag().Size(), tag.size());
    EXPECT_EQ(0, std::memcmp(s.LeadingTag().Data(), tag.data(), tag.size()));
    EXPECT_LE(s.Pump().InputCapacity(), clsmpeg123::kChunkBytes);
    EXPECT_EQ(s.Analysis().dataStart, int64_t(tag.size()));
}

// Joined files: a tag between them that is larger than several reads decodes to nothing, and
// the stream goes on after it (the reads that found no samples are no failure), as in mpg123.
TEST_F(DecoderStream, LargeTagBetweenJoinedFilesDoesNotEndTheStream) {
    TempDir dir;
    const std::string path = dir.File("joined.mp3");
    WriteWholeFile(path, FixtureBytes("lame_cbr128.mp3") + Id3v2(300000) + FixtureBytes("lame_cbr128.mp3"));
    ASSERT_EQ(std::system(("mpg123 -q -e f32 -s " + path + " > " + dir.File("mpg123.f32")).c_str()), 0);
    FloatDecode d(path);
    ASSERT_TRUE(d.opened && d.Run());
    EXPECT_TRUE(d.finished);
    const std::string theirs = ReadWholeFile(dir.File("mpg123.f32"));
    ASSERT_EQ(d.pcm.size() * 4, theirs.size());
    EXPECT_EQ(0, std::memcmp(d.pcm.data(), theirs.data(), theirs.size()));
}

// Without an encoder header the length is estimated: from the first frame's bitrate for constant
// bitrate, from the mean of the frames in the middle for a VBR stream that nothing marks as such.
// The VBR file fades in, so its first frame's bitrate (160) would put the length far off (2.5 s).
// A free-format frame at the end of the bytes looked at has no measurable bitrate: it is no
// second bitrate that would make the stream VBR.
TEST_F(DecoderStream, LengthWithoutEncoderHeaderIsNearThePcmLength) {
    TempDir dir;
    const std::string wav = dir.File("fade.wav"), vbr = dir.File("fade_vbr.mp3");
    const std::string make = "sox -D -n -r 44100 -c 2 -b 16 " + wav +
                             " synth 4 sine 100-8000 sine 300-6000 vol 0.5 fade t 1.5 && lame --quiet -t -V2 " + wav +
                             " " + vbr;
    ASSERT_EQ(std::system(make.c_str()), 0);
    struct Case {
        std::string path;
        double tolerance;  // share of the PCM length
    };
    const Case cases[] = {
        {FixturePath("lame_notag.mp3"), 0.01}, {FixturePath("twolame_l2_128.mp2"), 0.01},
        {FixturePath("layer1_44k_128.mp1"), 0.01}, {FixturePath("twolame_freeformat_400.mp2"), 0.01}, {vbr, 0.15},
    };
    for (const Case& c : cases) {
        FloatDecode d(c.path);
        ASSERT_TRUE(d.opened && d.Run()) << c.path;
        const double pcmMs = double(d.Frames()) * 1000 / d.format.nSamplesPerSec;
        const AudioInfo info = InfoOf(c.path);
        const double lengthMs = double(info.lengthMs), bitrate = double(info.bitrate);
        EXPECT_NEAR(lengthMs, pcmMs, pcmMs * c.tolerance) << c.path;
        EXPECT_NEAR(bitrate, double(info.dataBytes) * 8000 / lengthMs, 1000) << c.path;
    }
}

// A leading tag whose size runs past the end of the file keeps only the bytes that are there.
TEST_F(DecoderStream, TruncatedLeadingTagKeepsWhatArrived) {
    TempDir dir;
    const std::string path = dir.File("cut.mp3");
    const std::string bytes = Id3v2(200000).substr(0, 90000);
    WriteWholeFile(path, bytes);
    XNetFile input;
    std::u16string wide = Wide(path);
    ASSERT_TRUE(input.Open(wide.c_str()));
    clsmpeg123 stream;
    const HostLogContext logs{nullptr, nullptr, nullptr};
    EXPECT_FALSE(stream.Init(&input, &logs, kOutputFloat, 0, u"", false, 0, -1));
    EXPECT_EQ(stream.LeadingTag().Length(), bytes.size());
    EXPECT_EQ(0, std::memcmp(stream.LeadingTag().Data(), bytes.data(), bytes.size()));
}

// A free-format stream below 320 kbit/s has headers whose frame length is not known; the walk
// that looks for unmarked VBR must step past them instead of finding the same header again.
TEST_F(DecoderStream, FreeFormatWithoutHeaderOpensAndDecodes) {
    TempDir dir;
    const std::string wav = dir.File("in.wav"), mp3 = dir.File("free256.mp3");
    const std::string make = "sox -D -n -r 44100 -c 2 -b 16 " + wav + " synth 2 sine 100-8000 vol 0.5" +
                             " && lame --quiet -t --freeformat -b 256 " + wav + " " + mp3 +
                             " && mpg123 -q -e f32 -s " + mp3 + " > " + dir.File("mpg123.f32");
    ASSERT_EQ(std::system(make.c_str()), 0);
    FloatDecode d(mp3);
    ASSERT_TRUE(d.opened && d.Run());
    const std::string theirs = ReadWholeFile(dir.File("mpg123.f32"));
    ASSERT_EQ(d.pcm.size() * 4, theirs.size());
    EXPECT_EQ(0, std::memcmp(d.pcm.data(), theirs.data(), theirs.size()));
}

}  // namespace

namespace {

// Damaged files (cut short, bytes of the headers changed) open or not, but every call returns
// and decoding ends; under the sanitizers nothing reads out of bounds.
TEST_F(DecoderStream, DamagedFilesNeverHangOrCrash) {
    TempDir dir;
    const std::string path = dir.File("damaged.mp3");
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const char* name : {"lame_vbr_v2.mp3", "vbri.mp3", "example.mp3", "twolame_l2_128.mp2", "layer1_44k_128.mp1"}) {
        const std::string original = FixtureBytes(name);
        for (int round = 0; round < 12; ++round) {
            std::string bytes = original.substr(0, round % 3 == 0 ? next() % original.size() : original.size());
            for (int flips = 0; flips < 8 && !bytes.empty(); ++flips) bytes[next() % std::min<size_t>(bytes.size(), 600)] = char(next());
            WriteWholeFile(path, bytes);
            FloatDecode d(path);
            if (!d.opened) continue;
            d.decoder.SetPosition(next() % 100000);
            // Far more blocks than the file can fill: the stream must end before.
            d.Run(1000);
            EXPECT_LT(d.blocks.size(), 1000u) << name << " round " << round;
        }
    }
}

}  // namespace

namespace {

// Feed mode follows "Mp3DecodeErrors" too: under 1 the blocks from the damage on fail, under 0
// every block decodes.
TEST(DecoderFeedErrors, DamageFailsAFedStreamOnlyUnderTheErrorPolicy) {
    std::string bytes = ReadWholeFile(FixturePath("lame_cbr128.mp3"));
    const std::string noise = Noise(300000, 3);
    bytes.insert(bytes.size() / 2, noise);
    for (uint32_t policy : {0u, 1u}) {
        char line[64];
        std::snprintf(line, sizeof line, "\"Mp3DecodeErrors\"=dword:%08x", policy);
        ScopedRegistry registry(RegistryFile("Software\\Brennowick\\Sonvaltrix\\CodecOptions", {line}));
        clDecoder d(nullptr);
        OpenParams op{};
        op.flags = OPEN_FEED;
        ASSERT_EQ(d.Open(&op), 1);
        size_t failed = 0, firstFailure = 0;
        for (size_t at = 0; at < bytes.size(); at += 4096) {
            DecodeBlockData b{};
            b.data = reinterpret_cast<uint8_t*>(bytes.data() + at);
            b.bytes = uint32_t(std::min<size_t>(4096, bytes.size() - at));
            if (d.DecodeBlock(&b)) continue;
            if (failed++ == 0) firstFailure = at;
        }
        EXPECT_EQ(failed != 0, policy == 1) << policy;
        if (policy == 1) {
            EXPECT_GE(firstFailure + 4096, bytes.size() / 2 - noise.size() / 2);
        }
    }
}

}  // namespace
