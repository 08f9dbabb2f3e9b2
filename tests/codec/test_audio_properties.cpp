// Audio properties and LAME ReplayGain values: the texts built from stream facts, and what the
// loaded module hands the host for real files tagged by mutagen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/audio_properties.h"
#include "platform/file_io.h"
#include "platform/handle_io.h"
#include "support/byte_builders.h"
#include "support/loaded_module.h"
#include "support/narrow.h"
#include "support/temp_dir.h"
#include "support/wide.h"
#include "tags/tag_file_support.h"

namespace {

using tagtest::Lines;

// All three members are null; Properties() passes this to AddAudioProperties, since the tests that
// use it look at the returned fields alone. The module tests further down put a real trace handle
// in the third member.
const HostLogContext kLogsOff{nullptr, nullptr, nullptr};

// The facts of a stream that the properties describe; the defaults are a LAME CBR file.
struct Facts {
    // These are the raw header codes, not the layer or version numbers: layer bits 1, 2, 3 read as
    // Layer III, II, I, and version bits 3, 2, 0 as MPEG 1, 2, 2.5. Layer bits 0 and version bits
    // 1 come out as "?" in HeaderTexts.
    uint32_t layerBits = 1;
    uint32_t versionBits = 3;
    uint16_t channels = 2;
    int32_t averageBitrate = 128000;
    uint32_t bitrateIndex = 9;  // 0: free format
    uint8_t freeFormat = 0;     // a free-format frame was found and measured
    uint32_t vbr = 0;
    const char16_t* encoder = u"LAME 3.100";
    bool lame = true;
    uint16_t preset = 128;  // host order, as the header parser keeps it
    // Each gain word holds its magnitude in tenths of a dB in the low nine bits and the minus sign
    // in bit 0x200. So 65 is +6.50 dB, 0x200 | 65 is -6.50 dB, and 511 is the largest, +51.10 dB.
    uint16_t radioGain = 0, audiophileGain = 0;
};

// What the properties read: a stream's analysis and the channels of its output format.
struct Stream : StreamAnalysis {
    // The channel count is kept apart from the analysis because the functions under test take it
    // as an argument of its own. It need not agree with the header's channel mode, and Apply sets
    // just this count.
    uint16_t channels = 0;
};

// Writes the facts over a stream and leaves its other fields alone. A test that needs more, such
// as flag bits or the delay, has to set them after this call, since the presence flags and the
// whole LAME record are replaced here.
void Apply(const Facts& f, Stream& s) {
    s.firstFrame.layerBits = f.layerBits;
    s.firstFrame.versionBits = f.versionBits;
    s.channels = f.channels;
    s.averageBitrate = f.averageBitrate;
    s.firstFrame.bitrateIndex = f.bitrateIndex;
    s.firstFrame.freeFormat = f.freeFormat;
    s.vbr = f.vbr;
    s.encoderName = f.encoder;
    s.lamePresent = f.lame;
    // Both flags follow the one fact, so a default stream has an Info header with LAME data in it.
    // A case about a plain Info, Xing or VBRI header must clear lamePresent itself.
    s.infoPresent = f.lame;
    // The LAME bytes as the header parser leaves them, read into the record as the analysis does.
    MpegHeaderFields header;
    // The two copies differ in byte order: the preset goes in as the host holds it, while the
    // gains are laid out high byte first. Swapping either would still compile but give other
    // numbers from Lame().
    std::memcpy(header.lame + 26, &f.preset, sizeof f.preset);
    const uint8_t gains[] = {uint8_t(f.radioGain >> 8), uint8_t(f.radioGain), uint8_t(f.audiophileGain >> 8),
                             uint8_t(f.audiophileGain)};
    std::memcpy(header.lame + 15, gains, sizeof gains);
    s.lame = header.Lame();
}

// "name=value" per property.
std::vector<std::string> Properties(const Stream& s, XFieldList& tags, const XString& summary = u"") {
    XFieldList properties;
    // The summary is the caller's text for the tag kinds, such as "ID3v2.3". It is not derived
    // from the tags list, so a test can give one without the other.
    AddAudioProperties(s, s.channels, tags, summary, &properties, &kLogsOff);
    return Lines(properties);
}

std::string Property(const Stream& s, const std::string& name) {
    XFieldList tags;
    // The comparison takes in the "=" after the name; without it a search for "Encoder" could also
    // match the line of "Encoder Settings".
    for (const std::string& line : Properties(s, tags))
        if (line.compare(0, name.size() + 1, name + "=") == 0) return line.substr(name.size() + 1);
    return "<none>";
}

TEST(AudioProperties, QualityFollowsTheBitratePerChannelTheLayerAndAGuessedEncoder) {
    struct Case {
        // A case names just the facts that differ from the defaults. Designated initializers must
        // follow the order in which Facts declares its members, so reordering them there breaks
        // these tables.
        Facts facts;
        const char* quality;
    } cases[] = {
        {{}, "Medium  (Lossy)"},  // 64000 per channel
        {{.encoder = u"Lame (Guess)"}, "High  (Lossy)"},  // a guess counts 10/6: 106666
        {{.averageBitrate = 190000, .vbr = 1}, "High  (Lossy)"},  // 95000 x 12 / 10 = 114000
        {{.channels = 1, .averageBitrate = 117500}, "Very High  (Lossy)"},
        {{.channels = 1, .averageBitrate = 117499}, "High  (Lossy)"},
        {{.channels = 1, .averageBitrate = 63499}, "Low  (Lossy)"},
        {{.channels = 0, .averageBitrate = 63500}, "Medium  (Lossy)"},  // no channels count as one
        {{.layerBits = 2, .averageBitrate = 256000}, "High  (Lossy)"},
        {{.layerBits = 2, .channels = 1, .averageBitrate = 640000}, "High  (Lossy)"},  // never Very High
        {{.layerBits = 2, .channels = 1, .averageBitrate = 79500, .encoder = u"Blade (Guess)"}, "Medium  (Lossy)"},
        {{.layerBits = 3, .channels = 1, .averageBitrate = 79499}, "Low  (Lossy)"},
    };
    for (const Case& c : cases) {
        // A fresh stream for each case, so that nothing set by the case before can leak into this
        // one.
        Stream s;
        Apply(c.facts, s);
        EXPECT_EQ(Narrow(GuessAudioQuality(s, s.channels)), c.quality) << c.facts.averageBitrate << " " << Narrow(s.encoderName);
    }
}

// Presets from 8 to 320 are read as a bitrate, called average or constant by the vbr flag. Those
// from 410 to 500 in steps of ten give the V level as (500 - preset) / 10, so 460 is -V 4. Values
// from 1001 on have names, with gaps such as 1008. With 0xF800 | 480 the mask of 11 bits leaves
// 480, thus -V 2. In the fallback the vbr flag chooses between "Variable" and "Constant".
TEST(AudioProperties, EncoderSettingsFromTheLamePresetElseFromTheBitrate) {
    struct Case {
        Facts facts;
        const char* settings;
    } cases[] = {
        {{.vbr = 1, .preset = 192}, "Average Bit Rate 192 kbps"},
        {{.preset = 320}, "Constant Bit Rate 320 kbps  (Insane)"},
        {{.preset = 8}, "Constant Bit Rate 8 kbps"},
        {{.preset = 460}, "Variable Bit Rate  -V 4  (Medium)"},
        {{.preset = 500}, "Variable Bit Rate  -V 0  (Extreme)"},
        {{.preset = 410}, "Variable Bit Rate  -V 9"},
        {{.preset = 1001}, "Alt Preset Standard"},
        {{.preset = 1015}, "Preset Radio"},
        {{.preset = 0xF800 | 480}, "Variable Bit Rate  -V 2  (Standard)"},  // only the low 11 bits count
        // No text for the preset, no LAME header, or no encoder name: the average bitrate.
        {{.averageBitrate = 187400, .vbr = 1, .preset = 415}, "Variable Bit Rate 187 kbps"},
        {{.preset = 7}, "Constant Bit Rate 128 kbps"},
        {{.preset = 1008}, "Constant Bit Rate 128 kbps"},
        {{.lame = false, .preset = 480}, "Constant Bit Rate 128 kbps"},
        // Free format by a free-format frame found, not by an average above the tables, nor by the
        // empty header of no frame.
        {{.averageBitrate = 384000, .bitrateIndex = 0, .freeFormat = 1, .encoder = u"", .preset = 480},
         "Constant Bit Rate 384 kbps  (Free-Format)"},
        {{.averageBitrate = 384000, .bitrateIndex = 14, .encoder = u"", .preset = 480}, "Constant Bit Rate 384 kbps"},
        {{.averageBitrate = 0, .bitrateIndex = 0, .encoder = u"", .lame = false}, "Constant Bit Rate 0 kbps"},
    };
    for (const Case& c : cases) {
        Stream s;
        Apply(c.facts, s);
        EXPECT_EQ(Property(s, "Encoder Settings"), c.settings) << c.facts.preset;
    }
}

// Compares the complete lists, so a property that is missing, added or moved fails here, while the
// other tests look at single entries.
TEST(AudioProperties, WholeListsInTheirOrder) {
    // A LAME-tagged joint-stereo frame with only the original bit.
    Stream lame;
    Apply({}, lame);
    lame.firstFrame.channelMode = 1;
    lame.firstFrame.modeExtension = 2;
    lame.firstFrame.original = 1;
    // Set after Apply, which replaces the whole LAME record and would wipe these two values.
    lame.lame.delay = 576;
    lame.lame.padding = 1728;
    lame.totalSamples = 576;
    // The list stays empty for the first stream, so its "Contains" entry comes from the summary
    // alone.
    XFieldList tags;
    EXPECT_EQ(Properties(lame, tags, u"ID3v2.3"),
              (std::vector<std::string>{
                  "Audio Quality=Medium  (Lossy)", "Encoder=LAME 3.100", "Encoder Settings=Constant Bit Rate 128 kbps",
                  "Channel Mapping=Left, Right", "Channel Coupling=Joint-Stereo  (Mid Side)", "Sample Count=576",
                  "MPEG Version=MPEG 1 Layer III",
                  "MPEG Technical=Header: Lame [delay: 576 padding: 1728]   Bits: Original", "ID Tag=ID3v2.3",
                  "Contains=ID Tag [ID3v2.3]", "Gapless=Yes"}));

    // No encoder header, no name, no flag bits, free format; an unknown length; pictures that are
    // not the first one do not count, and no summary means no "ID Tag".
    Stream bare;
    Apply({.layerBits = 2,
           .versionBits = 0,
           .channels = 1,
           .averageBitrate = 384000,
           .bitrateIndex = 0,
           .freeFormat = 1,
           .encoder = u"",
           .lame = false},
          bare);
    // Channel mode 3 gives "Mono" for the coupling, while "Center" comes from the single output
    // channel set above; a mono stream needs both.
    bare.firstFrame.channelMode = 3;
    tags.AddData(u"_albumart_2_Media", reinterpret_cast<const uint8_t*>("x"), 1);
    EXPECT_EQ(Properties(bare, tags),
              (std::vector<std::string>{"Audio Quality=High  (Lossy)",
                                        "Encoder Settings=Constant Bit Rate 384 kbps  (Free-Format)",
                                        "Channel Mapping=Center", "Channel Coupling=Mono", "Sample Count=0",
                                        "MPEG Version=MPEG 2.5 Layer II",
                                        "MPEG Technical=Header: (none)   Bits: (none)   Free-Format", "Gapless=No"}));
}

// Each case changes a default LAME stream and checks one property. Channel counts 0 and 9 have no
// mapping and so no property at all.
TEST(AudioProperties, HeaderTexts) {
    struct Case {
        const char* property;
        // A plain function pointer, so the lambdas in the table cannot capture anything; what they
        // need must come through the stream.
        void (*set)(Stream&);
        const char* text;
    } cases[] = {
        {"Channel Coupling", [](Stream& s) { s.firstFrame.channelMode = 0; }, "Stereo"},
        {"Channel Coupling", [](Stream& s) { s.firstFrame.channelMode = 2; }, "Dual-Channel"},
        {"Channel Coupling", [](Stream& s) { s.firstFrame.channelMode = 1, s.firstFrame.modeExtension = 1; },
         "Joint-Stereo  (Intensity Stereo)"},
        {"Channel Coupling", [](Stream& s) { s.firstFrame.channelMode = 1, s.firstFrame.modeExtension = 3; },
         "Joint-Stereo"},
        {"MPEG Version", [](Stream& s) { s.firstFrame.versionBits = 2, s.firstFrame.layerBits = 3; },
         "MPEG 2 Layer I"},
        {"MPEG Version", [](Stream& s) { s.firstFrame.versionBits = 1, s.firstFrame.layerBits = 0; },
         "MPEG ? Layer ?"},
        {"Channel Mapping", [](Stream& s) { s.channels = 0; }, "<none>"},
        {"Channel Mapping", [](Stream& s) { s.channels = 3; }, "Left, Right, Sub-woofer"},
        {"Channel Mapping", [](Stream& s) { s.channels = 8; },
         "Left, Right, Center, Sub-woofer, Back Left, Back Right, Side Left, Side Right"},
        {"Channel Mapping", [](Stream& s) { s.channels = 9; }, "<none>"},
        {"MPEG Technical",
         [](Stream& s) {
             // With lamePresent still set the text would name the LAME header instead, as in the
             // first list of WholeListsInTheirOrder.
             s.lamePresent = 0, s.infoPresent = 1, s.xing.quality = 100;
             s.firstFrame.crcPresent = s.firstFrame.copyright = s.firstFrame.original = s.firstFrame.privateBit = 1;
             s.firstFrame.emphasis = 1;
         },
         "Header: Info CBR [quality: 100]   Bits: CRC, Copyright, Original, Private   Emphasis: 50/15ms"},
        {"MPEG Technical",
         [](Stream& s) {
             s.lamePresent = s.infoPresent = 0, s.xingPresent = 1, s.xing.quality = 78;
             s.firstFrame.privateBit = 1, s.firstFrame.emphasis = 3;
         },
         "Header: Xing VBR [quality: 78]   Bits: Private   Emphasis: CCIT J.17"},
        {"MPEG Technical",
         [](Stream& s) {
             // Apply has set the LAME and Info flags, so both are cleared to leave VBRI as the
             // sole header. Emphasis 2 is the reserved code and adds no text, unlike 1 and 3 in
             // the cases above.
             s.lamePresent = s.infoPresent = 0, s.vbriPresent = 1, s.vbri.delay = 1105, s.vbri.quality = 75;
             s.firstFrame.copyright = 1, s.firstFrame.emphasis = 2;
         },
         "Header: VBRI [delay: 1105 quality: 75]   Bits: Copyright"},
        {"Gapless", [](Stream& s) { s.lamePresent = s.infoPresent = 0, s.vbriPresent = 1; }, "Yes"},
        {"Gapless", [](Stream& s) { s.lamePresent = s.infoPresent = 0, s.xingPresent = 1; }, "Yes"},
    };
    for (const Case& c : cases) {
        Stream s;
        Apply({}, s);
        // Must come after Apply, which would otherwise overwrite the channel count and the header
        // flags that some of the setters change.
        c.set(s);
        EXPECT_EQ(Property(s, c.property), c.text) << c.property;
    }
}

// The field names are found whatever their case: upper case for the picture and the CD TOC here,
// lower case for the CRC, and both spellings for ReplayGain. One of the two gain fields is enough
// for the "ReplayGain" entry.
TEST(AudioProperties, ContainsWhatTheTagsHold) {
    Stream s;
    Apply({}, s);
    XFieldList tags;
    const uint8_t byte = 1;
    tags.AddData(u"_ALBUMART_1_Media", &byte, 1);
    tags.AddData(u"_CDTOC", &byte, 1);
    tags.AddData(u"_crc", &byte, 1);
    tags.AddText(u"REPLAYGAIN_ALBUM_GAIN", u"-1.00 dB");
    const std::vector<std::string> all = Properties(s, tags, u"APEv2 & ID3v1.1");
    // Stops the test if the list is too short, because stepping back three from its end would then
    // leave the vector.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(all.end() - 3, all.end()),
              (std::vector<std::string>{"ID Tag=APEv2 & ID3v1.1",
                                        "Contains=Album Art, CD TOC, CRC, ReplayGain, ID Tag [APEv2 & ID3v1.1]",
                                        "Gapless=Yes"}));
    XFieldList onlyTrackGain;
    onlyTrackGain.AddText(u"replaygain_track_gain", u"+1.00 dB");
    // "Gapless" comes last, so "Contains" is the entry before it. Without a summary no "ID Tag"
    // part is added.
    EXPECT_EQ(Properties(s, onlyTrackGain).end()[-2], "Contains=ReplayGain");
}

// Track and album gain are judged one by one: a field already in the tags, in any case, keeps its
// value and holds back that gain alone. 0x2E94 shows the decoding: the low nine bits are 0x94,
// which is 148, and bit 0x200 is set, so the gain is -14.80 dB.
TEST(AudioProperties, ReplayGainFromTheLameHeaderWhereTheTagsLackIt) {
    struct Case {
        Facts facts;
        const char* existing;  // a field already in the tags, or null
        std::vector<std::string> added;
    } cases[] = {
        {{.radioGain = 65}, nullptr, {"replaygain_track_gain=+6.50 dB"}},
        {{.radioGain = 0x200 | 65}, nullptr, {"replaygain_track_gain=-6.50 dB"}},
        {{.radioGain = 511, .audiophileGain = 0x2E94}, nullptr,
         {"replaygain_track_gain=+51.10 dB", "replaygain_album_gain=-14.80 dB"}},
        {{.radioGain = 0xFC00 | 1}, nullptr, {"replaygain_track_gain=+0.10 dB"}},  // upper six bits unused
        {{.radioGain = 0x200, .audiophileGain = 0x200}, nullptr, {}},               // no magnitude, no gain
        {{.radioGain = 65, .audiophileGain = 65}, "REPLAYGAIN_TRACK_GAIN", {"replaygain_album_gain=+6.50 dB"}},
        {{.radioGain = 65, .audiophileGain = 65}, "Replaygain_Album_Gain", {"replaygain_track_gain=+6.50 dB"}},
        {{.lame = false, .radioGain = 65}, nullptr, {}},
    };
    for (const Case& c : cases) {
        Stream s;
        Apply(c.facts, s);
        XFieldList tags;
        std::vector<std::string> expected;
        if (c.existing) {
            const std::u16string name = Wide(c.existing);
            // The value is no gain at all, so an overwritten field would show at once. The
            // expected line keeps the spelling of the existing name too.
            tags.AddText(name.c_str(), u"kept");
            expected.push_back(std::string(c.existing) + "=kept");
        }
        // New fields go behind what the list held, track gain before album gain.
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        AddReplayGainFromLameTag(s, &tags);
        EXPECT_EQ(Lines(tags), expected) << c.facts.radioGain << " " << c.facts.audiophileGain;
    }
}

// The module as the host loads it, on copies of the fixtures.
class ModuleProperties : public ::testing::Test {
protected:
    // Members are initialized from top to bottom, and the later ones use the earlier: dir names
    // the two paths, trace is opened as traceLog, and logs takes that handle. Moving one up would
    // use a member that does not exist yet.
    LoadedModule module;
    TempDir dir;
    std::string path = dir.File("track.mp3");
    std::string trace = dir.File("trace.txt");
    platform::HANDLE traceLog = platform::CreateFileW(Wide(trace).c_str(), platform::GENERIC_WRITE, 0, nullptr,
                                                      platform::CREATE_ALWAYS, 0, nullptr);
    HostLogContext logs{nullptr, nullptr, traceLog};
    void* decoder = nullptr;

    // A failed assertion here keeps the test body from running, so the tests can use the decoder
    // without checking it again.
    void SetUp() override {
        decoder = module.Create(&logs);
        ASSERT_NE(decoder, nullptr);
    }
    // The decoder goes first, since it was created with a log context that holds this handle;
    // closing the handle before would leave it a dead one while it is destroyed.
    void TearDown() override {
        module.Destroy(decoder);
        platform::CloseHandle(traceLog);
    }

    // Writes to the same path each time, so a second call replaces the file between two Opens. The
    // Python scripts then tag this copy and the fixture stays as it was.
    void Copy(const std::string& fixture) { WriteWholeFile(path, testbytes::FixtureBytes(fixture)); }

    struct Opened {
        std::vector<std::string> tags, properties;
    };
    // Opens the current file on the fixture's one decoder, so repeated calls also show what an
    // earlier Open leaves behind.
    Opened Open(uint32_t flags) {
        // Needs a name of its own: op.path points into this string, which must last until Open has
        // returned.
        const std::u16string wide = Wide(path);
        OpenParams op{};
        op.path = wide.c_str();
        op.flags = flags;
        // EXPECT and not ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns one.
        EXPECT_EQ(module.Open(decoder, &op), 1);
        XFieldList tags, properties;
        tags.Deserialize(op.tagBlob, op.tagBlobSize);
        properties.Deserialize(op.propertyBlob, op.propertyBlobSize);
        return {Lines(tags), Lines(properties)};
    }

    // Turns the trace's 16-bit text into bytes by keeping the first, low byte of each pair:
    // "G\0a\0" becomes "Ga". That holds for ASCII alone, and an odd byte at the end is dropped.
    std::string TraceText() {
        std::string bytes = ReadWholeFile(trace), text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
        return text;
    }
};

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

// Asks for the name with any value, where Has compares a whole line. The case must match, so a
// field written as REPLAYGAIN_TRACK_GAIN is not found under its lower-case name.
bool HasName(const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& l : lines)
        if (l.compare(0, name.size() + 1, name + "=") == 0) return true;
    return false;
}

TEST_F(ModuleProperties, SummaryOfAFileTaggedByMutagenWithAllThreeKinds) {
    Copy("lame_cbr128.mp3");
    // The track number is there to make the ID3v1 tag a version 1.1, and the picture to give
    // "Album Art". The summary lists the kinds in a fixed form that the checks below repeat.
    tagtest::Python(R"(
import mutagen.apev2
ape = mutagen.apev2.APEv2()
ape["Title"] = "Ape title"
ape.save(path)
t = id3.ID3()
t.add(id3.TIT2(encoding=0, text="Id3v2 title"))
t.add(id3.TRCK(encoding=0, text="3"))
t.add(id3.APIC(encoding=0, mime="image/png", type=3, desc="", data=b"\x89PNG"))
t.save(path, v2_version=3, v1=2)
)",
                    path);
    const Opened opened = Open(OPEN_TAGS | OPEN_PROPERTIES);
    const std::string summary = "APEv2 & ID3v2.3 & ID3v1.1";
    EXPECT_TRUE(Has(opened.properties, "ID Tag=" + summary));
    // The LAME ReplayGain joins the tags after the properties were built.
    EXPECT_TRUE(Has(opened.properties, "Contains=Album Art, ID Tag [" + summary + "]"));
    EXPECT_TRUE(Has(opened.tags, "replaygain_track_gain=-14.80 dB"));
    // The trace has the same properties as tab-indented "name: value" lines with CR LF, not in the
    // "name=value" form of Lines.
    const std::string text = TraceText();
    for (const std::string& line : {"\tID Tag: " + summary + "\r\n", std::string("\tGapless: Yes\r\n")})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_NE(text.find("<-<-  [clDecoder::FillAudioProps]"), std::string::npos);
}

// The order of the Opens matters: the first must read a LAME header with a gain, so that the later
// ones on the same decoder have something stale they could wrongly hand out.
TEST_F(ModuleProperties, ReplayGainOnlyFromAStreamThisOpenSetUp) {
    // A title in ID3v1 gives both files a tag blob to look into.
    const char* tag = "t = id3.ID3(); t.add(id3.TIT2(encoding=0, text='T')); t.save(path, v1=2, v2_version=3)";
    Copy("lame_cbr128.mp3");
    tagtest::Python(tag, path);
    EXPECT_TRUE(Has(Open(OPEN_TAGS | OPEN_PROPERTIES).tags, "replaygain_track_gain=-14.80 dB"));
    // Tags alone set up no stream: the header read a moment ago gives nothing now.
    EXPECT_FALSE(HasName(Open(OPEN_TAGS).tags, "replaygain_track_gain"));
    EXPECT_TRUE(HasName(Open(OPEN_TAGS | OPEN_AUDIOINFO).tags, "replaygain_track_gain"));

    Copy("lame_notag.mp3");
    tagtest::Python(tag, path);
    // None of these may report the gain of the file before, whether or not they set up a stream.
    // The title check shows that the tags were read, so a missing gain is not just an empty list.
    for (uint32_t flags : {OPEN_TAGS, OPEN_TAGS | OPEN_PROPERTIES, OPEN_TAGS | OPEN_DECODE}) {
        const Opened opened = Open(flags);
        EXPECT_TRUE(Has(opened.tags, "Title=T")) << flags;
        EXPECT_FALSE(HasName(opened.tags, "replaygain_track_gain")) << flags;
    }
}

TEST_F(ModuleProperties, ReplayGainOfTheTagsWinsAndCounts) {
    Copy("lame_cbr128.mp3");
    tagtest::Python("import mutagen.apev2\nape = mutagen.apev2.APEv2()\nape['REPLAYGAIN_TRACK_GAIN'] = '+1.00 dB'\n"
                    "ape.save(path)",
                    path);
    const Opened opened = Open(OPEN_TAGS | OPEN_PROPERTIES);
    // Comparing the whole list shows both that the tag's +1.00 dB stays and that the header's
    // -14.80 dB is not added beside it under the lower-case name.
    EXPECT_EQ(opened.tags, std::vector<std::string>{"REPLAYGAIN_TRACK_GAIN=+1.00 dB"});
    // Here "ReplayGain" is listed, unlike in the summary test, because the field was in the file's
    // tags when the properties were built.
    EXPECT_TRUE(Has(opened.properties, "Contains=ReplayGain, ID Tag [APEv2]"));
}

}  // namespace
