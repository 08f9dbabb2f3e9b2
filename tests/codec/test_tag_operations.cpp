// The decoder's tag writing and deleting on real files: which kinds of tag a field list goes to,
// read back by mutagen and exiftool; whole-tag removal; failures that must leave the file as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "codec/decoder.h"
#include "platform/file_io.h"
#include "platform/fault_plan.h"
#include "platform/handle_io.h"
#include "support/byte_builders.h"
#include "support/narrow.h"
#include "support/run_python.h"
#include "support/scoped_registry.h"
#include "support/temp_dir.h"
#include "support/wide.h"
#include "tags/tag_id3v2.h"
#include "tags/tag_file_support.h"

using tagtest::Fill;
using testbytes::FixtureBytes;
using tagtest::MutagenID3;
using tagtest::Python;

namespace {

constexpr char kTaggingKey[] = "Software\\Brennowick\\Sonvaltrix\\Tagging";

// Which tags mutagen finds in the file, and their fields, one line each.
const char kDumpAll[] = R"(
import mutagen.apev2, mutagen.id3
try:
    ape = mutagen.apev2.APEv2(path)
    print("APE " + " ".join("%s=%s" % (k, ape[k]) for k in ape.keys()))
except mutagen.apev2.APENoHeaderError:
    pass
data = open(path, "rb").read()
if data[:3] == b"ID3":
    t = id3.ID3(path, translate=False, load_v1=False)
    print("ID3v2.%d " % t.version[1] + " ".join("%s=%s" % (f.FrameID, f) for f in t.values()))
if len(data) >= 128 and data[-128:-125] == b"TAG":
    frames = id3.ParseID3v1(data[-128:])
    print("ID3v1 " + " ".join("%s=%s" % (k, frames[k]) for k in sorted(frames)))
)";

std::string Kinds(const std::string& path) { return Python(kDumpAll, path); }

// Only the kinds: "APE ID3v2.3 ID3v1", in that order.
std::string KindNames(const std::string& path) {
    const std::string seen = Kinds(path);
    std::string kinds;
    for (size_t at = 0; at < seen.size();) {
        size_t space = seen.find(' ', at), end = seen.find('\n', at);
        kinds += (kinds.empty() ? "" : " ") + seen.substr(at, std::min(space, end) - at);
        at = end + 1;
    }
    return kinds;
}

// The MPEG frames between the tags, as mpg123 would decode them: the file without its ID3v2 tag
// in front and without APE and ID3v1 at the back, found by mutagen.
std::string AudioRange(const std::string& path) {
    return Python(R"(
import mutagen.apev2, hashlib
data = open(path, "rb").read()
start = 0
try:
    start = id3.ID3(path).size
except id3.ID3NoHeaderError:
    pass
end = len(data)
if end >= 128 and data[-128:-125] == b"TAG":
    end -= 128
try:
    ape = mutagen.apev2._APEv2Data(open(path, "rb"))
    if ape.start is not None:
        end = min(end, ape.start)
except Exception:
    pass
print(hashlib.sha256(data[start:end]).hexdigest())
)",
                  path);
}

class TagOperations : public ::testing::Test {
protected:
    TempDir dir;
    std::string audio = FixtureBytes("lame_cbr128.mp3");
    std::string path = dir.File("track.mp3");
    std::string errors = dir.File("errors.txt"), information = dir.File("information.txt"), trace = dir.File("trace.txt");
    platform::HANDLE errorLog = Create(errors), infoLog = Create(information), traceLog = Create(trace);
    HostLogContext logs{errorLog, infoLog, traceLog};

    static platform::HANDLE Create(const std::string& file) {
        return platform::CreateFileW(Wide(file).c_str(), platform::GENERIC_WRITE, 0, nullptr, platform::CREATE_ALWAYS,
                                     0, nullptr);
    }

    void SetUp() override { WriteWholeFile(path, audio); }
    void TearDown() override {
        for (platform::HANDLE h : {errorLog, infoLog, traceLog}) platform::CloseHandle(h);
    }

    // The tags that Open hands to the host, one "name=value" line each.
    std::vector<std::string> OpenTags(clDecoder& decoder, uint32_t flags = OPEN_TAGS) {
        const std::u16string wide = Wide(path);
        OpenParams op{};
        op.path = wide.c_str();
        op.flags = flags;
        EXPECT_EQ(decoder.Open(&op), 1);
        XFieldList list;
        list.Deserialize(op.tagBlob, op.tagBlobSize);
        return tagtest::Lines(list);
    }

    // Sends the fields as the host does, through the "IDTags" command's writer.
    bool Write(const std::vector<std::pair<std::string, std::string>>& fields) {
        XFieldList list;
        Fill(list, fields);
        return Write(list);
    }

    bool Write(const XFieldList& list) {
        XByteBuffer blob;
        list.Serialize(&blob);
        clDecoder decoder(&logs);
        return decoder.WriteIDTags(Wide(path).c_str(), blob.Data(), uint32_t(blob.Size()));
    }

    int32_t Delete(const std::u16string& names, bool wholeTags = false) {
        clDecoder decoder(&logs);
        return decoder.DeleteATag(Wide(path).c_str(), wholeTags ? nullptr : names.c_str());
    }

    // A log as ASCII text (it is UTF-16LE).
    static std::string LogText(const std::string& file) {
        std::string bytes = ReadWholeFile(file), text;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += bytes[i];
        return text;
    }
    std::string ErrorLog() { return LogText(errors); }

    // A file with all three kinds, written by mutagen: the APEv2 tag first, then ID3v2.3 in
    // front and the ID3v1 block behind the APE tag.
    void TagWithMutagen() {
        Python(R"(
import mutagen.apev2
ape = mutagen.apev2.APEv2()
ape["Title"] = "Ape title"
ape["Album"] = "Ape album"
ape.save(path)
t = id3.ID3()
t.add(id3.TIT2(encoding=0, text="Id3v2 title"))
t.add(id3.TPE1(encoding=0, text="Artist"))
t.add(id3.TRCK(encoding=0, text="3"))
t.add(id3.COMM(encoding=0, lang="eng", desc="", text="Note"))
t.save(path, v2_version=3, v1=2)
)",
               path);
    }
};

TEST_F(TagOperations, OpenMergesApeThenID3v2ThenID3v1) {
    TagWithMutagen();
    Python("t = id3.ID3(path); t.add(id3.MCDI(data=b'AB\\x00\\xffC')); t.save(path, v2_version=3, v1=2)", path);
    clDecoder decoder(&logs);
    // For each name the first kind that has it wins; ID3v1 adds nothing new here.
    EXPECT_EQ(OpenTags(decoder), (std::vector<std::string>{"Album=Ape album", "Title=Ape title", "Artist=Artist",
                                                           "Comment=Note", "Track=3", "_cdtoc=<5 bytes>"}));
    XString summary;
    decoder.ReadIDTags(&summary);
    EXPECT_EQ(Narrow(summary), "APEv2 & ID3v2.3 & ID3v1.1");
    // The summary reaches the trace as the "ID Tag" property.
    clDecoder properties(&logs);
    OpenTags(properties, OPEN_PROPERTIES);
    const std::string lines = LogText(trace);
    EXPECT_NE(lines.find("\tID Tag: APEv2 & ID3v2.3 & ID3v1.1\r\n"), std::string::npos) << lines;
    for (const char* line : {"Reading Tag: APE contained 2 tags:\r\n", "Reading Tag: ID3v2 contained 5 tags:\r\n",
                             "\t\t\tComment: Note\r\n", "\t\t\t_cdtoc: DATA Length: 5   AB..C\r\n",
                             "Reading Tag: ID3v1 contained 3 tags:\r\n"})
        EXPECT_NE(lines.find(line), std::string::npos) << line << "\n" << lines;
}

TEST_F(TagOperations, OpenOfAnUntaggedOrTinyFile) {
    clDecoder decoder(&logs);
    EXPECT_EQ(OpenTags(decoder), std::vector<std::string>{});
    XString summary(u"stale");
    decoder.ReadIDTags(&summary);
    EXPECT_TRUE(summary.IsEmpty());
    // Too short for an ID3v1 block to be looked for: reported, and reading goes on.
    WriteWholeFile(path, std::string(100, 'x'));
    clDecoder tiny(&logs);
    EXPECT_EQ(OpenTags(tiny), std::vector<std::string>{});
    EXPECT_NE(LogText(information).find("Error reading ID3v1 tag.  [clDecoder::ReadIDTags]"), std::string::npos)
        << LogText(information);
}

TEST_F(TagOperations, CapturedLeadingTagIsReadThroughATemporaryFileThatGoes) {
    TempDir temporary;
    const char* saved = std::getenv("TMPDIR");
    const std::string restore = saved ? saved : "";
    setenv("TMPDIR", temporary.Path().c_str(), 1);
    Python("t = id3.ID3(); t.add(id3.TIT2(encoding=1, text='Captured')); t.save(path, v2_version=4)", path);
    const std::string bytes = ReadWholeFile(path);
    XByteBuffer captured;
    captured.Assign(bytes.data(), TagID3v2(Wide(path).c_str()).GetTagSize());
    clDecoder decoder(&logs);
    XString summary;
    decoder.ReadIDTagsFromMpeg123DecoderMemory(&summary, &captured);
    EXPECT_EQ(Narrow(summary), "ID3v2.4");
    EXPECT_NE(LogText(trace).find("contained 1 tags:\r\n\t\t\tTitle: Captured"), std::string::npos) << LogText(trace);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    // Opening for decoding only reads no tags from the file, so the captured bytes are used.
    clDecoder opened(&logs);
    OpenTags(opened, OPEN_AUDIOINFO);
    EXPECT_NE(LogText(trace).find("<-<-  [clDecoder::ReadIDTagsFromMpeg123DecoderMemory]"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path()));
    if (saved) setenv("TMPDIR", restore.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST_F(TagOperations, FieldsThatAnID3v1BlockCanHold) {
    struct Case {
        const char* name;
        std::u16string value;
        bool writeV10;
        bool needsMore;
    } cases[] = {
        {"Title", std::u16string(30, u'x'), false, false},
        {"TITLE", std::u16string(31, u'x'), false, true},
        {"Artist", std::u16string(14, u'a') + u"\r" + std::u16string(14, u'b'), false, false},  // "; " makes 30
        {"Artist", std::u16string(15, u'a') + u"\r" + std::u16string(14, u'b'), false, true},   // 31 bytes
        {"Album", u"\u20AC uro", false, false},   // in the ANSI code page
        {"Album", u"\u03A9 mega", false, true},  // not in it
        {"Comment", std::u16string(28, u'c'), false, false},
        {"Comment", std::u16string(29, u'c'), false, true},
        {"Comment", std::u16string(30, u'c'), true, false},
        {"Year", u"2004", false, false},
        {"Year", u"2004-05-06", false, true},  // ID3v1 would keep only the year
        {"Track", u"3", false, false},
        {"Track", u"255", false, false},
        {"Track", u"256", false, true},
        {"Track", u"3/12", false, true},
        {"Track", u"3", true, true},  // ID3v1.0 has no track byte
        {"Genre", u"rock", false, false},
        {"Genre", u"Psychedelic", false, true},  // ID3v1 spells it Psychadelic
        {"Genre", u"", false, false},
        {"Genre", u"Rock\rPop", false, true},
        {"Composer", u"x", false, true},
        {"TagVersion", u"ID3v1.1", false, true},
    };
    for (const Case& c : cases) {
        XFieldList list;
        list.AddText(u"Title", u"fits");
        list.AddText(Wide(c.name).c_str(), c.value.c_str());
        EXPECT_EQ(clDecoder::TagsNeedMoreThanID3v1(&list, c.writeV10), c.needsMore)
            << c.name << "=" << Narrow(XString(c.value.c_str())) << (c.writeV10 ? " v1.0" : "");
    }
}

TEST_F(TagOperations, UntaggedFileGetsTheKindsTheRegistryChooses) {
    struct Case {
        const char* values;  // registry value lines; null: no store at all
        std::string kinds;   // mutagen's reading, first words of each line
    } cases[] = {
        {nullptr, "APE ID3v1"},
        {"\"Mp3TagDefault\"=dword:00000001", "APE"},
        {"\"Mp3TagDefault\"=dword:00000002", "ID3v1"},
        {"\"Mp3TagDefault\"=dword:00000003", "ID3v2.3"},
        {"\"Mp3TagDefault\"=dword:00000003\n\"Mp3ID3v2Version\"=dword:00000003", "ID3v2.4"},
        {"\"Mp3TagDefault\"=dword:00000004", "ID3v2.3 ID3v1"},
        {"\"Mp3TagDefault\"=dword:00000007", ""},
    };
    const std::string before = AudioRange(path);
    for (const Case& c : cases) {
        ScopedRegistry store(c.values ? RegistryFile(kTaggingKey, {c.values}) : "");
        WriteWholeFile(path, audio);
        ASSERT_TRUE(Write({{"Title", "Sweep"}, {"Artist", "Sonvaltrix"}, {"Track", "7"}}));
        EXPECT_EQ(KindNames(path), c.kinds) << Kinds(path);
        EXPECT_EQ(AudioRange(path), before) << c.kinds;
    }
}

// mpg123's decoding of the file, as a digest.
std::string Decoded(const std::string& path) {
    return Python("import hashlib, subprocess\n"
                  "print(hashlib.sha256(subprocess.run(['mpg123', '-q', '-s', path], capture_output=True,"
                  " check=True).stdout).hexdigest())",
                  path);
}

TEST_F(TagOperations, WrittenTagsReadBackInMutagenAndExiftool) {
    const std::string pcm = Decoded(path);
    ASSERT_TRUE(Write({{"Title", "Sweep"}, {"Artist", "Sonvaltrix"}, {"Track", "7"}}));
    EXPECT_EQ(Decoded(path), pcm);
    EXPECT_EQ(Kinds(path), "APE Title=Sweep Artist=Sonvaltrix Track=7\n"
                           "ID3v1 TIT2=Sweep TPE1=Sonvaltrix TRCK=7\n");
    std::string output;
    ASSERT_TRUE(RunPython("import subprocess, sys\n"
                          "print(subprocess.run(['exiftool', '-s', '-APE:all', '-ID3v1:all', sys.stdin.read()],"
                          " capture_output=True, text=True, check=True).stdout)",
                          path, output));
    for (const char* line : {"Title                           : Sweep", "Artist                          : Sonvaltrix",
                             "Track                           : 7"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;

    ScopedRegistry store(RegistryFile(kTaggingKey, {"\"Mp3TagDefault\"=dword:00000003"}));
    WriteWholeFile(path, audio);
    ASSERT_TRUE(Write({{"Title", "Sweep"}, {"Artist", "Sonvaltrix"}, {"Track", "7"}}));
    EXPECT_EQ(MutagenID3(path), (std::vector<std::string>{"v2.3 size=1086 padding=1024", "TIT2 Sweep",
                                                          "TRCK 7", "TPE1 Sonvaltrix"}));
    EXPECT_EQ(Decoded(path), pcm);
}

TEST_F(TagOperations, AnID3v1OnlyFileKeepsItsKindUnlessTheFieldsDoNotFit) {
    ScopedRegistry store(RegistryFile(kTaggingKey, {"\"Mp3TagDefault\"=dword:00000003"}));
    Python("t = id3.ID3(); t.add(id3.TALB(encoding=0, text='Old album')); t.save(path, v1=2, v2_version=3)\n"
           "id3.delete(path, delete_v1=False, delete_v2=True)",
           path);
    ASSERT_EQ(Kinds(path), "ID3v1 TALB=Old album\n");
    ASSERT_TRUE(Write({{"Title", "T"}, {"Artist", "A"}}));
    EXPECT_EQ(Kinds(path), "ID3v1 TALB=Old album TIT2=T TPE1=A\n");
    // With a track an ID3v1.1 block keeps 28 bytes of comment: the whole text goes to ID3v2 as well.
    ASSERT_TRUE(Write({{"Comment", std::string(29, 'c')}, {"Track", "3"}}));
    EXPECT_EQ(Kinds(path), "ID3v2.3 TRCK=3 COMM=" + std::string(29, 'c') + "\nID3v1 COMM=" + std::string(28, 'c') +
                               " TALB=Old album TIT2=T TPE1=A TRCK=3\n");
}

TEST_F(TagOperations, KindsFollowTheTagsTheFileHas) {
    // Made by mutagen: APE first, then ID3v2 and ID3v1 (the ID3v2 tag dropped again where unwanted).
    const std::string ape = "import mutagen.apev2\na = mutagen.apev2.APEv2(); a['Album'] = 'Old'; a.save(path)\n";
    const std::string id3 = "t = id3.ID3(); t.add(id3.TALB(encoding=0, text='Old'))\n";
    const std::string kID3v2 = id3 + "t.save(path, v2_version=3)\n";
    const std::string kID3v2AndID3v1 = id3 + "t.save(path, v1=2, v2_version=3)\n";
    const std::string kID3v1 = kID3v2AndID3v1 + "id3.delete(path, delete_v1=False, delete_v2=True)\n";
    const std::string kApe = ape, kApeAndID3v1 = ape + kID3v1;
    const std::vector<std::pair<std::string, std::string>> fits = {{"Title", "T"}, {"Track", "3"}};
    const std::vector<std::pair<std::string, std::string>> more = {{"Title", "T"}, {"Composer", "C"}};
    struct Case {
        std::string setup;
        const char* values;  // registry value lines
        std::vector<std::pair<std::string, std::string>> fields;
        std::string kinds;
    } cases[] = {
        {kApe, "\"Mp3TagDefault\"=dword:00000003", more, "APE"},
        {kID3v2, "\"Mp3TagDefault\"=dword:00000000", more, "ID3v2.3"},
        {kApeAndID3v1, "\"Mp3TagDefault\"=dword:00000003", more, "APE ID3v1"},
        {kID3v2AndID3v1, "\"Mp3TagDefault\"=dword:00000001", more, "ID3v2.3 ID3v1"},
        {kID3v1, "\"Mp3TagDefault\"=dword:00000003", fits, "ID3v1"},
        {kID3v1, "\"Mp3TagDefault\"=dword:00000000", more, "APE ID3v1"},
        {kID3v1, "\"Mp3TagDefault\"=dword:00000001", more, "APE ID3v1"},
        {kID3v1, "\"Mp3TagDefault\"=dword:00000002", more, "ID3v1"},
        {kID3v1, "\"Mp3TagDefault\"=dword:00000003", more, "ID3v2.3 ID3v1"},
        {kID3v1, "\"Mp3TagDefault\"=dword:00000004", more, "ID3v2.3 ID3v1"},
        {kID3v1, "\"Mp3TagDefault\"=dword:00000007", more, "ID3v1"},
        // An ID3v1.0 block has no track byte, so the track needs the richer kind.
        {kID3v1, "\"Mp3TagDefault\"=dword:00000003\n\"Mp3ID3v1WriteV10\"=dword:00000001", fits, "ID3v2.3 ID3v1"},
    };
    for (const Case& c : cases) {
        ScopedRegistry store(RegistryFile(kTaggingKey, {c.values}));
        WriteWholeFile(path, audio);
        Python(c.setup, path);
        const std::string before = AudioRange(path);
        ASSERT_TRUE(Write(c.fields));
        EXPECT_EQ(KindNames(path), c.kinds) << c.setup << "\n" << c.values << "\n" << Kinds(path);
        EXPECT_EQ(AudioRange(path), before) << c.kinds;
    }
}

// Each "Tagging" value reaches the writer it is meant for: the ID3v2 tag's version, text
// encoding, year frames and padding, and the ID3v1 block's version, as mutagen reads them.
TEST_F(TagOperations, TaggingValuesSetTheWritersOptions) {
    const char* kShow = R"(
t = id3.ID3(path, translate=False, load_v1=False)
frames = " ".join("%s=%s" % (f.FrameID, f) for f in t.values() if f.FrameID != "TIT2")
block = open(path, "rb").read()[-128:]
print("v2.%d padding=%d encoding=%d %s %s" % (t.version[1], t._padding, t["TIT2"].encoding, frames,
      "v1.1" if block[125] == 0 and block[126] else "v1.0"))
)";
    struct Case {
        const char* values;
        const char* seen;
    } cases[] = {
        {"", "v2.3 padding=1024 encoding=0 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3ID3v2UnicodeEncode\"=dword:00000001", "v2.3 padding=1024 encoding=1 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3ID3v2UnicodeEncode\"=dword:00000002", "v2.3 padding=1024 encoding=1 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3ID3v2UnicodeEncode\"=dword:00000002\n\"Mp3ID3v2Version\"=dword:00000003",
         "v2.4 padding=1024 encoding=3 TDRC=2004 TRCK=3 v1.1"},
        {"\"Mp3ID3v2UnicodeEncode\"=dword:00000003", "v2.3 padding=1024 encoding=0 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3ID3v2AllowFullDate\"=dword:00000001", "v2.3 padding=1024 encoding=0 TYER=2004-05-06 TRCK=3 v1.1"},
        {"\"Mp3ID3v2WriteStrictYearDate\"=dword:00000001",
         "v2.3 padding=1024 encoding=0 TYER=2004 TDAT=0605 TRCK=3 v1.1"},
        {"\"Mp3ID3v1WriteV10\"=dword:00000001", "v2.3 padding=1024 encoding=0 TYER=2004 TRCK=3 v1.0"},
        {"\"Mp3ID3v2Version\"=dword:00000001", "v2.3 padding=1024 encoding=0 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3ID3v2Version\"=dword:00000002", "v2.3 padding=1024 encoding=0 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3TagPadding\"=dword:00000000", "v2.3 padding=0 encoding=0 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3TagPadding\"=dword:00000064", "v2.3 padding=100 encoding=0 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3TagPadding\"=dword:00001388", "v2.3 padding=2048 encoding=0 TYER=2004 TRCK=3 v1.1"},
        // Not a REG_DWORD: the default.
        {"\"Mp3TagPadding\"=\"100\"", "v2.3 padding=1024 encoding=0 TYER=2004 TRCK=3 v1.1"},
        {"\"Mp3TagPadding\"=hex:64,00,00,00", "v2.3 padding=1024 encoding=0 TYER=2004 TRCK=3 v1.1"},
    };
    for (const Case& c : cases) {
        ScopedRegistry store(RegistryFile(kTaggingKey, {"\"Mp3TagDefault\"=dword:00000004", c.values}));
        WriteWholeFile(path, audio);
        ASSERT_TRUE(Write({{"Title", "Caf\xE9"}, {"Year", "2004-05-06"}, {"Track", "3"}}));
        EXPECT_EQ(Python(kShow, path), std::string(c.seen) + "\n") << c.values;
    }
}

// A value the ANSI code page cannot hold is written in Unicode (UTF-16 in v2.3, UTF-8 in v2.4), not
// with '?' for the characters it lacks; one it holds stays ANSI, as other readers expect.
TEST_F(TagOperations, TextTheAnsiCodePageCannotHoldIsWrittenInUnicode) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "3 1 0 1"}, {"\"Mp3ID3v2Version\"=dword:00000003", "4 3 0 3"}};
    for (const auto& [version, seen] : cases) {
        ScopedRegistry store(RegistryFile(kTaggingKey, {"\"Mp3TagDefault\"=dword:00000003", version}));
        WriteWholeFile(path, audio);
        XFieldList list;
        list.AddText(u"Title", u"Caf\u00e9 \u266a \u65e5\u672c");
        list.AddText(u"Artist", u"\u00dcn\u00ef");
        list.AddText(u"Comment", u"\u2603");
        ASSERT_TRUE(Write(list)) << ErrorLog();
        EXPECT_EQ(Python("t = id3.ID3(path)\n"
                         "c = t.getall('COMM')[0]\n"
                         "print(t.version[1], int(t['TIT2'].encoding), int(t['TPE1'].encoding), int(c.encoding))\n"
                         "print(ascii(t['TIT2'].text[0]), ascii(t['TPE1'].text[0]), ascii(c.text[0]))",
                         path),
                  std::string(seen) + "\n'Caf\\xe9 \\u266a \\u65e5\\u672c' '\\xdcn\\xef' '\\u2603'\n");
    }
}

// The padding a tag was written with takes a longer tag in place; one that outgrows it moves
// the audio once, intact.
TEST_F(TagOperations, ARewriteWithinThePaddingLeavesTheAudioWhereItIs) {
    ScopedRegistry store(RegistryFile(kTaggingKey, {"\"Mp3TagDefault\"=dword:00000003"}));
    const std::string pcm = Decoded(path);
    ASSERT_TRUE(Write({{"Title", "Sweep"}}));
    const size_t size = ReadWholeFile(path).size();
    ASSERT_TRUE(Write({{"Title", "A longer title"}, {"Album", "An album"}}));
    EXPECT_EQ(ReadWholeFile(path).size(), size);
    EXPECT_EQ(MutagenID3(path), (std::vector<std::string>{"v2.3 size=1051 padding=995", "TIT2 A longer title",
                                                          "TALB An album"}));
    ASSERT_TRUE(Write({{"Comment", std::string(2000, 'c')}}));
    EXPECT_EQ(MutagenID3(path).front(), "v2.3 size=3096 padding=1024");
    EXPECT_EQ(ReadWholeFile(path).size(), audio.size() + 3096);
    EXPECT_EQ(Decoded(path), pcm);
}

TEST_F(TagOperations, DeletingWholeTagsGivesTheUntaggedFileBack) {
    TagWithMutagen();
    ASSERT_NE(ReadWholeFile(path), audio);
    EXPECT_EQ(Delete(u"", true), 1);
    EXPECT_TRUE(ReadWholeFile(path) == audio);
    EXPECT_EQ(Delete(u""), 1);  // an empty list means whole tags too, and nothing is left to do
    EXPECT_TRUE(ReadWholeFile(path) == audio);
}

TEST_F(TagOperations, DeletingNamedFieldsFromEveryKind) {
    TagWithMutagen();
    EXPECT_EQ(Delete(std::u16string(u"Comment\0Title\0\0", 15)), 1);
    EXPECT_EQ(Kinds(path), "APE Album=Ape album\n"
                           "ID3v2.3 TPE1=Artist TRCK=3\n"
                           "ID3v1 TPE1=Artist TRCK=3\n");
    // A kind the file lacks is not added by deleting from it.
    WriteWholeFile(path, audio);
    Python("import mutagen.apev2\na = mutagen.apev2.APEv2(); a['Title'] = 'T'; a['Album'] = 'A'; a.save(path)", path);
    EXPECT_EQ(Delete(std::u16string(u"Title\0\0", 7)), 1);
    EXPECT_EQ(Kinds(path), "APE Album=A\n");
}

TEST_F(TagOperations, DeletingFromAMissingFileCreatesNothing) {
    path = dir.File("missing.mp3");
    EXPECT_EQ(Delete(u"Title\0", false), 1);
    EXPECT_EQ(Delete(u"", true), 1);
    EXPECT_FALSE(platform::IsValidHandle(platform::CreateFileW(Wide(path).c_str(), platform::GENERIC_READ, 0,
                                                               nullptr, platform::OPEN_EXISTING, 0, nullptr)));
}

// Entry, exit and the open of the file in the trace; a file that cannot be opened in the error
// log (and a write that stops there leaves no exit line).
TEST_F(TagOperations, WritingAndDeletingTraceTheirStepsAndReportAFileThatWillNotOpen) {
    const std::string good = path;
    ASSERT_TRUE(Write({{"Title", "T"}}));
    EXPECT_EQ(Delete(std::u16string(u"Title\0\0", 7)), 1);
    path = dir.File("no folder/track.mp3");
    EXPECT_FALSE(Write({{"Title", "T"}}));
    EXPECT_EQ(Delete(u"", true), 1);
    const std::string failed = "Error opening file, check no other program has it open.";
    // The indentation is the process's (a write refused before its exit line leaves it deeper).
    std::string lines;
    std::istringstream in(LogText(trace));
    for (std::string line; std::getline(in, line);) lines += line.substr(line.find_first_not_of(' ')) + "\n";
    EXPECT_EQ(lines, "->->  [clDecoder::WriteIDTags]\r\n"
                     "Opening file '" + good + "' for write access: Opened\r\n"
                     "<-<-  [clDecoder::WriteIDTags]\r\n"
                     "->->  [clDecoder::DeleteATag]\r\n"
                     "<-<-  [clDecoder::DeleteATag]\r\n"
                     "->->  [clDecoder::WriteIDTags]\r\n"
                     "Opening file '" + path + "' for write access: *** Error: " + failed + "  [clDecoder::WriteIDTags]\r\n"
                     "->->  [clDecoder::DeleteATag]\r\n"
                     "*** Error: " + failed + "  [clDecoder::DeleteATag]\r\n"
                     "<-<-  [clDecoder::DeleteATag]\r\n");
    EXPECT_EQ(ErrorLog(), failed + "  [clDecoder::WriteIDTags]\r\n" + failed + "  [clDecoder::DeleteATag]\r\n");
}

// Files of another audio format, as sox writes them (one behind an ID3v2 tag that a tagger put in
// front), are refused by the module itself, whatever host calls it, and left byte for byte.
TEST_F(TagOperations, OtherAudioFormatsAreRefusedAndLeftAsTheyAre) {
    const std::string wav = dir.File("sine.wav"), flac = dir.File("sine.flac");
    ASSERT_EQ(std::system(("sox -D -n -r 44100 -c 2 -b 16 " + wav + " synth 0.5 sine 440 && sox " + wav + " " + flac).c_str()), 0);
    const std::string tagged = dir.File("tagged.flac");
    WriteWholeFile(tagged, std::string("ID3\x03\0\0\0\0\0\x0A", 10) + std::string(10, '\0') + ReadWholeFile(flac));
    const std::pair<std::string, std::string> cases[] = {
        {wav, "a WAVE file of format 0x0001"}, {flac, "a FLAC file"}, {tagged, "a FLAC file"}};
    std::string expected;
    for (const auto& [file, format] : cases) {
        path = file;
        const std::string before = ReadWholeFile(path);
        EXPECT_FALSE(Write({{"Title", "T"}})) << file;
        EXPECT_EQ(Delete(u"", true), 0) << file;
        EXPECT_EQ(Delete(std::u16string(u"Title\0\0", 7)), 0) << file;
        EXPECT_TRUE(ReadWholeFile(path) == before) << file;
        const std::string line = "The file is not MPEG audio: it is " + format + ".";
        expected += line + "  [clDecoder::WriteIDTags]\r\n" + line + "  [clDecoder::DeleteATag]\r\n" + line +
                    "  [clDecoder::DeleteATag]\r\n";
    }
    EXPECT_EQ(ErrorLog(), expected);
}

TEST_F(TagOperations, FeedModeAndEmptyInputsAreRefused) {
    clDecoder decoder(&logs);
    uint8_t blob[4] = {};
    EXPECT_FALSE(decoder.WriteIDTags(nullptr, blob, 4));
    EXPECT_FALSE(decoder.WriteIDTags(Wide(path).c_str(), nullptr, 4));
    EXPECT_FALSE(decoder.WriteIDTags(Wide(path).c_str(), blob, 0));
    // A decoder fed by the host refuses tag work on paths.
    OpenParams feed{};
    feed.flags = OPEN_FEED;
    ASSERT_EQ(decoder.Open(&feed), 1);
    XFieldList list;
    list.AddText(u"Title", u"T");
    XByteBuffer fields;
    list.Serialize(&fields);
    EXPECT_FALSE(decoder.WriteIDTags(Wide(path).c_str(), fields.Data(), uint32_t(fields.Size())));
    EXPECT_EQ(decoder.DeleteATag(Wide(path).c_str(), nullptr), 0);
    EXPECT_TRUE(ReadWholeFile(path) == audio);
    // Only internal fields: nothing to write, and the file is not even opened.
    path = dir.File("never-created.mp3");
    EXPECT_TRUE(Write({{"_abc", "x"}}));
    EXPECT_FALSE(platform::IsValidHandle(platform::CreateFileW(Wide(path).c_str(), platform::GENERIC_READ, 0,
                                                               nullptr, platform::OPEN_EXISTING, 0, nullptr)));
}

// Byte builders for tags no tagger here writes, prepended to the set-up snippets below: `audio`
// holds the file's bytes, `put` writes tags around them.
const char kTagBuilders[] = R"(
import struct, zlib
import mutagen.apev2
audio = open(path, "rb").read()
def ss(n): return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])
def text(s, enc=0): return bytes([enc]) + s.encode("latin-1")
def f22(fid, body): return fid.encode() + struct.pack(">I", len(body))[1:] + body
def f23(fid, body, flags=b"\0\0"): return fid.encode() + struct.pack(">I", len(body)) + flags + body
def f24(fid, body, flags=b"\0\0"): return fid.encode() + ss(len(body)) + flags + body
def id3v2(major, frames, flags=0, padding=64):
    body = b"".join(frames) + b"\0" * padding
    return b"ID3" + bytes([major, 0, flags]) + ss(len(body)) + body
def apev2(items, count=None, header=True):
    body = b"".join(struct.pack("<II", len(v), 0) + k.encode() + b"\0" + v.encode() for k, v in items)
    n = len(items) if count is None else count
    block = lambda flags: b"APETAGEX" + struct.pack("<IIII", 2000, len(body) + 32, n, flags) + b"\0" * 8
    return (block(0xA0000000) if header else b"") + body + block(0x80000000 if header else 0)
def id3v1(title): return b"TAG" + title.encode().ljust(30, b"\0") + b"\0" * 94 + b"\xff"
def lyrics3v2(words):
    body = b"LYRICSBEGIN" + b"IND00002" + b"10" + b"LYR%05d" % len(words) + words.encode()
    return body + b"%06d" % len(body) + b"LYRICS200"
def appended(frames):  # the v2.4 tag with a footer, for the end of a file
    t = id3v2(4, frames, flags=0x10, padding=0)
    return t + b"3DI" + t[3:10]
def put(front=b"", back=b""): open(path, "wb").write(front + audio + back)
)";

// Everything mutagen reads in a file but the two fields a write names, one line per frame, item
// or slot: ID3v2 frames (as stored, or with `upgrade` as mutagen shows them in v2.4), APE items,
// ID3v1 fields; and unless the version changes, the first tag's other frames as stored (ID, flag
// bytes, data).
const char kDumpUnnamed[] = R"(
import hashlib
import mutagen.apev2
lines, named = [], ("TIT2", "TPE1")
def raw_frames(data):
    if upgrade or data[:3] != b"ID3" or data[3] not in (3, 4):
        return []
    size = lambda b: (b[0] << 21 | b[1] << 14 | b[2] << 7 | b[3]) if data[3] == 4 else int.from_bytes(b, "big")
    body, p, out = data[10:10 + (data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9])], 0, []
    while p + 10 <= len(body) and body[p] != 0:
        n = size(body[p + 4:p + 8])
        if body[p:p + 4].decode("latin-1") not in named:
            out.append("RAW %s %s %s" % (body[p:p + 4], body[p + 8:p + 10].hex(), hashlib.md5(body[p + 10:p + 10 + n]).hexdigest()))
        p += 10 + n
    return sorted(out)
lines += raw_frames(open(path, "rb").read())
try:
    t = id3.ID3(path, load_v1=False, translate=upgrade)
    lines += ["ID3 %s %r" % (k, t[k]) for k in sorted(t.keys()) if k not in named]
except id3.ID3NoHeaderError:
    pass
try:
    a = mutagen.apev2.APEv2(path)
    lines += ["APE %s=%r" % (k, a[k]) for k in sorted(a.keys()) if k.lower() not in ("title", "artist")]
except mutagen.apev2.APENoHeaderError:
    pass
data = open(path, "rb").read()
if len(data) >= 128 and data[-128:-125] == b"TAG":
    v1 = id3.ParseID3v1(data[-128:])
    lines += ["ID3v1 %s=%r" % (k, v1[k]) for k in sorted(v1) if k not in named]
print("\n".join(lines))
)";

// Files tagged by other tools and by hand, each showing a way a write used to change or lose what
// it was not asked to change: after writing Title and Artist, mutagen reads every other frame,
// item and slot as before, and the audio between the tags is the same.
TEST_F(TagOperations, AWriteOfTwoFieldsLeavesEveryOtherFrameAsMutagenReadsIt) {
    struct Case {
        const char* what;
        const char* setup;  // Python over kTagBuilders
        bool upgrade = false;  // compared as mutagen shows both in v2.4
        const char* alsoKept = nullptr;  // a frame that view hides
    } cases[] = {
        {"v2.4 TYER beside TDRC",
         "put(id3v2(4, [f24('TIT2', text('Old')), f24('TYER', text('2007')), f24('TDRC', text('2007')),\n"
         "              f24('TALB', text('Album'))]))"},
        {"two TALB frames",
         "put(id3v2(3, [f23('TIT2', text('Old')), f23('TALB', text('One')), f23('TALB', text('Two'))]))"},
        {"TRCK of three numbers",
         "t = id3.ID3(); t.add(id3.TIT2(encoding=0, text='Old')); t.add(id3.TRCK(encoding=0, text='1/2/99'))\n"
         "t.add(id3.TALB(encoding=1, text='A')); t.save(path, v2_version=3)"},
        {"v2.2 tag with frames outside the old ID table",
         "put(id3v2(2, [f22('TT2', text('Old')), f22('TAL', text('Album')), f22('TYE', text('2010')),\n"
         "              f22('TDA', text('0304')), f22('TCP', text('1')), f22('TSA', text('Sort')),\n"
         "              f22('ULT', b'\\0eng\\0la la'), f22('CNT', b'\\0\\0\\0\\x07'),\n"
         "              f22('POP', b'me@x\\0\\x80\\0\\0\\0\\x03'), f22('RVA', b'\\x03\\x10\\0\\x10\\0\\x10')]))",
         true, "RVAD"},
        {"compressed v2.4 frame",
         "raw = text('hidden', 0)\n"
         "put(id3v2(4, [f24('TIT2', text('Old')), f24('TALB', ss(len(raw)) + zlib.compress(raw), b'\\0\\x09'),\n"
         "              f24('TRCK', text('5')), f24('PRIV', b'owner\\0data')]))"},
        {"extended-header flag without an extended header",
         "put(id3v2(3, [f23('TIT2', text('Old')), f23('TALB', text('Album')), f23('TRCK', text('2')),\n"
         "              f23('USLT', b'\\0eng\\0words'), f23('PRIV', b'owner\\0data')], flags=0x40))"},
        {"damaged APE beside ID3v2 and ID3v1",  // three items, two counted by header and footer alike
         "put(id3v2(3, [f23('TIT2', text('Old')), f23('TALB', text('A'))]),\n"
         "    apev2([('Album', 'Ape album'), ('Genre', 'Rock'), ('Extra', 'x')], count=2) + id3v1('v1 title'))"},
        {"two leading ID3v2 tags",
         "put(id3v2(3, [f23('TIT2', text('Old')), f23('TALB', text('One'))]) +\n"
         "    id3v2(3, [f23('TIT2', text('Second')), f23('TCON', text('Rock'))]))"},
        {"APE with a picture under its own file name and an external link",
         "a = mutagen.apev2.APEv2(); a['Title'] = 'Old'; a['Album'] = 'A'\n"
         "a['Cover Art (Front)'] = mutagen.apev2.APEValue(b'cover.jpg\\0\\xff\\xd8data', mutagen.apev2.BINARY)\n"
         "a['Link'] = mutagen.apev2.APEValue('http://example.com/x', mutagen.apev2.EXTERNAL); a.save(path)"},
        {"APE before Lyrics3v2 and ID3v1",
         "put(b'', apev2([('Album', 'A'), ('Title', 'Old')]) + lyrics3v2('la la') + id3v1('v1'))"},
        {"v2.4 frames stored unsynchronised, with a data length indicator, or empty",
         "u16 = lambda s: b'\\x01\\xff\\xfe' + s.encode('utf-16-le') + b'\\0\\0'\n"
         "unsync = lambda b: b.replace(b'\\xff', b'\\xff\\0')\n"
         "put(id3v2(4, [f24('TIT2', text('Old')), f24('TALB', unsync(u16('Album')), b'\\0\\x02'),\n"
         "              f24('TCOM', ss(len(u16('C'))) + unsync(u16('C')), b'\\0\\x03'),\n"
         "              f24('TPE2', ss(4) + text('abc'), b'\\0\\x01'), f24('TCOP', u16('plain')),\n"
         "              f24('PRIV', b'own\\0\\xff\\xe0\\xff\\xfb'), f24('TENC', b'')]))"},
        {"v2.3 frame status flags and an empty frame",
         "put(id3v2(3, [f23('TIT2', text('Old')), f23('TENC', text('enc'), b'\\x40\\0'), f23('TCOP', b''),\n"
         "              f23('TALB', text('A'))]))"},
        {"compressed v2.3 frame",
         "raw = text('Compressed album')\n"
         "put(id3v2(3, [f23('TIT2', text('Old')), f23('TALB', struct.pack('>I', len(raw)) + zlib.compress(raw), b'\\0\\x80'),\n"
         "              f23('COMM', b'\\0eng\\0note')]))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteWholeFile(path, audio);
        Python(std::string(kTagBuilders) + c.setup, path);
        const std::string dump = std::string("upgrade = ") + (c.upgrade ? "True" : "False") + kDumpUnnamed;
        const std::string before = Python(dump, path), audioBefore = AudioRange(path);
        ASSERT_FALSE(before.empty());
        EXPECT_TRUE(Write({{"Title", "X"}, {"Artist", "Y"}})) << ErrorLog();
        EXPECT_EQ(Python(dump, path), before);
        EXPECT_EQ(AudioRange(path), audioBefore);
        // The fields written, seen by mutagen in ID3v2 or by the module (which reads no tag with a
        // compressed v2.4 frame).
        clDecoder decoder(&logs);
        const std::vector<std::string> tags = OpenTags(decoder), frames = tagtest::MutagenID3(path);
        auto holds = [](const std::vector<std::string>& lines, const char* line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_TRUE(holds(frames, "TIT2 X") || holds(tags, "Title=X"));
        EXPECT_TRUE(holds(frames, "TPE1 Y") || holds(tags, "Artist=Y"));
        const std::string bytes = ReadWholeFile(path);
        size_t apeBlocks = 0;  // a header and a footer at most: a tag found is rewritten, never added to
        for (size_t at = bytes.find("APETAGEX"); at != std::string::npos; at = bytes.find("APETAGEX", at + 1)) ++apeBlocks;
        EXPECT_LE(apeBlocks, 2u);
        EXPECT_TRUE(!c.alsoKept || holds(frames, c.alsoKept));
    }
}

// A field the caller names replaces every old frame of it, also where the module's reading of
// them equals the value written (a genre list read as its first genre, a year in two frames) and
// where a frame is kept as stored (compressed): its ID says its field.
TEST_F(TagOperations, ANamedFieldReplacesEveryOldFrameOfIt) {
    struct Case {
        const char* setup;  // Python over kTagBuilders
        std::pair<std::string, std::string> write;  // no name: a delete of "Album"
        const char* wanted;  // a line mutagen then reads, or null
        const char* gone;    // the start of lines it no longer reads
    } cases[] = {
        {"put(id3v2(3, [f23('TIT2', text('Old')), f23('TCON', text('(13)(17)Rock'))]))", {"Genre", "Pop"}, "TCON Pop", "TCON "},
        {"put(id3v2(4, [f24('TYER', text('2007')), f24('TDRC', text('2007'))]))", {"Year", "2007"}, "TDRC 2007", "TYER"},
        {"raw = text('hidden')\n"
         "put(id3v2(4, [f24('TIT2', text('Old')), f24('TALB', ss(len(raw)) + zlib.compress(raw), b'\\0\\x09')]))",
         {}, nullptr, "TALB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        WriteWholeFile(path, audio);
        Python(std::string(kTagBuilders) + c.setup, path);
        if (c.write.first.empty())
            EXPECT_EQ(Delete(std::u16string(u"Album\0\0", 7)), 1) << ErrorLog();
        else
            EXPECT_TRUE(Write({c.write})) << ErrorLog();
        const std::vector<std::string> frames = tagtest::MutagenID3(path);
        EXPECT_TRUE(!c.wanted || std::find(frames.begin(), frames.end(), c.wanted) != frames.end());
        for (const std::string& line : frames) {
            if (!c.wanted || line != c.wanted) {
                EXPECT_NE(line.rfind(c.gone, 0), 0u) << line;
            }
        }
    }
}

// Whole-tag deletes leave the audio alone: every leading ID3v2 tag in a row, an APE tag behind a
// Lyrics3v2 block (which goes with the ID3v1 block that it hangs on), an appended ID3v2 tag, a
// damaged APE tag whose header marks its start.
TEST_F(TagOperations, DeletingWholeTagsLeavesNoTagBehind) {
    const char* setups[] = {
        "put(id3v2(3, [f23('TIT2', text('One'))]) + id3v2(4, [f24('TIT2', text('Two'))]))",
        "put(id3v2(3, [f23('TIT2', text('T'))]), apev2([('Album', 'A')]) + lyrics3v2('la la') + id3v1('v1'))",
        "put(b'', appended([f24('TIT2', text('Appended')), f24('TALB', text('A'))]) + id3v1('v1'))",
        "put(b'', apev2([('Album', 'A'), ('Genre', 'Rock')], count=1) + id3v1('v1'))",
    };
    for (const char* setup : setups) {
        SCOPED_TRACE(setup);
        WriteWholeFile(path, audio);
        Python(std::string(kTagBuilders) + setup, path);
        EXPECT_EQ(Delete(u"", true), 1) << ErrorLog();
        EXPECT_TRUE(ReadWholeFile(path) == audio);
        EXPECT_EQ(Kinds(path), "");
    }
}

// A v2.4 tag appended with its footer, before an ID3v1 block or at the very end, is a tag: not
// audio, its fields read as a leading tag's are (the leading tag's first), kept byte for byte by
// writes, rewritten in place by a field delete and removed by a delete. A Lyrics3v2 block is not
// audio either.
TEST_F(TagOperations, AnAppendedID3v2TagIsATagNotAudio) {
    auto info = [this] {
        clDecoder decoder(&logs);
        const std::u16string wide = Wide(path);
        OpenParams op{};
        op.path = wide.c_str();
        op.flags = OPEN_AUDIOINFO;
        EXPECT_EQ(decoder.Open(&op), 1);
        return std::make_pair(op.audioInfo.dataBytes, op.audioInfo.lengthMs);
    };
    const auto plain = info();
    const std::string tag = "appended([f24('TIT2', text('Appended')), f24('TALB', text('Album'))])";
    for (const std::string& back : {tag, tag + " + id3v1('v1')"}) {
        SCOPED_TRACE(back);
        WriteWholeFile(path, audio);
        Python(std::string(kTagBuilders) + "put(b'', " + back + ")", path);
        const std::string bytes = ReadWholeFile(path), appended = bytes.substr(audio.size(), 55);
        ASSERT_EQ(appended.substr(45, 3), "3DI");
        EXPECT_EQ(info(), plain);
        clDecoder decoder(&logs);
        const std::vector<std::string> tags = OpenTags(decoder);
        EXPECT_NE(std::find(tags.begin(), tags.end(), "Album=Album"), tags.end());

        ScopedRegistry store(RegistryFile(kTaggingKey, {"\"Mp3TagDefault\"=dword:00000003"}));
        EXPECT_TRUE(Write({{"Title", "X"}}));
        const std::string written = ReadWholeFile(path);
        EXPECT_NE(written.find(appended), std::string::npos) << "the appended tag changed";
        clDecoder reread(&logs);
        const std::vector<std::string> now = OpenTags(reread);
        EXPECT_NE(std::find(now.begin(), now.end(), "Title=X"), now.end());
        EXPECT_NE(std::find(now.begin(), now.end(), "Album=Album"), now.end());
        // A field deleted goes from the appended tag too, which stays one (footer and all).
        EXPECT_EQ(Delete(std::u16string(u"Album\0\0", 7)), 1);
        clDecoder after(&logs);
        const std::vector<std::string> left = OpenTags(after);
        EXPECT_EQ(std::find(left.begin(), left.end(), "Album=Album"), left.end());
        EXPECT_EQ(info(), plain);
        EXPECT_EQ(Delete(u"", true), 1);
        EXPECT_TRUE(ReadWholeFile(path) == audio);
    }
    // A Lyrics3v2 block in front of the ID3v1 block is no audio either.
    WriteWholeFile(path, audio);
    Python(std::string(kTagBuilders) + "put(b'', lyrics3v2('la la') + id3v1('v1'))", path);
    EXPECT_EQ(info(), plain);
}

// An APE tag whose items disagree with a footer that has no header is left as it is, with the
// reason; the other kinds are still written and the call answers 0.
TEST_F(TagOperations, AnApeTagOfUncertainBoundsIsLeftWhileTheOtherKindsAreWritten) {
    Python(std::string(kTagBuilders) +
               "put(id3v2(3, [f23('TIT2', text('Old'))]), apev2([('Album', 'A')], count=2, header=False) + id3v1('v1'))",
           path);
    const std::string before = ReadWholeFile(path);
    const std::string ape = before.substr(before.size() - 128 - 47, 47);
    EXPECT_FALSE(Write({{"Title", "X"}}));
    EXPECT_NE(ErrorLog().find("Error writing APE tag: its items do not add up to its footer"), std::string::npos)
        << ErrorLog();
    const std::string after = ReadWholeFile(path);
    EXPECT_EQ(after.substr(after.size() - 128 - 47, 47), ape);
    EXPECT_EQ(tagtest::MutagenID3(path)[1], "TIT2 X");
    EXPECT_EQ(Python("print(id3.ParseID3v1(open(path, 'rb').read()[-128:])['TIT2'])", path), "X\n");
    EXPECT_EQ(Delete(u"", true), 0);
    EXPECT_NE(ReadWholeFile(path).find(ape), std::string::npos) << "the tag of uncertain bounds stays";
}

// An ID3v2 tag that cannot be parsed is left as it is, with the reason, while the other kinds are
// written; the call then answers 0. A v2.2 frame without a v2.3 form is named as it goes.
TEST_F(TagOperations, WhatCannotBeParsedIsNotRebuiltOver) {
    Python(std::string(kTagBuilders) +
               "put(id3v2(3, [f23('TIT2', text('Old'))])[:10] + b'TALB\\0\\0\\x10\\0\\0\\0\\0A' + b'\\0' * 60, id3v1('v1'))",
           path);
    const std::string tag = ReadWholeFile(path).substr(0, 82);
    EXPECT_FALSE(Write({{"Title", "X"}}));
    EXPECT_NE(ErrorLog().find("Error writing ID3v2 tag: its frames could not be read, so it was left as it is."),
              std::string::npos)
        << ErrorLog();
    EXPECT_EQ(ReadWholeFile(path).substr(0, 82), tag);
    EXPECT_EQ(Python("print(id3.ParseID3v1(open(path, 'rb').read()[-128:])['TIT2'])", path), "X\n");

    Python(std::string(kTagBuilders) + "put(id3v2(2, [f22('TT2', text('Old')), f22('CRM', b'me\\0x\\0secret')]))", path);
    EXPECT_TRUE(Write({{"Title", "X"}}));
    EXPECT_NE(LogText(information).find("The ID3v2.2 frame CRM has no ID3v2.3 form and was left out."),
              std::string::npos)
        << LogText(information);
    EXPECT_EQ(tagtest::MutagenID3(path)[1], "TIT2 X");
}

// A disk that is full from the start, or fills up while the file grows: a write or delete that
// fails leaves the file byte for byte as before and says so, and why, in the error log; one that does not
// fail is complete. (Each kind of tag is rewritten on its own, so the cases hold one kind each,
// besides the file with all three where every writer meets the full disk.)
TEST_F(TagOperations, FailedWritesLeaveTheFileAsBefore) {
    const char* kID3v2Only = "t = id3.ID3(); t.add(id3.TIT2(encoding=0, text='Old')); t.save(path, v2_version=3, padding=lambda info: 200)";
    const char* kID3v1Only = "t = id3.ID3(); t.add(id3.TIT2(encoding=0, text='Old')); t.save(path, v1=2, v2_version=3)\n"
                             "id3.delete(path, delete_v1=False, delete_v2=True)";
    const char* kApeOnly = "import mutagen.apev2\na = mutagen.apev2.APEv2(); a['Title'] = 'Old'; a['Album'] = 'A'; a.save(path)";
    const std::string big(3000, 't');
    struct Case {
        const char* what;
        const char* tagging;  // "Mp3TagDefault", or null
        const char* setup;    // mutagen snippet; "all" for the three kinds
        std::function<bool()> act;  // whether the module answered success
        std::vector<int64_t> budgets;  // none, or less than the new space the write needs first
    } cases[] = {
        {"new APE", "1", nullptr, [&] { return Write({{"Title", "Sweep"}}); }, {0, 10, 50}},
        {"new ID3v2", "3", nullptr, [&] { return Write({{"Title", "Sweep"}}); }, {0, 10, 1000}},
        {"new ID3v1", "2", nullptr, [&] { return Write({{"Title", "Sweep"}}); }, {0, 64}},
        {"ID3v2 within its padding", nullptr, kID3v2Only, [&] { return Write({{"Title", "New"}}); }, {0}},
        {"ID3v2 grown", nullptr, kID3v2Only, [&] { return Write({{"Title", big}}); }, {0, 10, 2000}},
        {"ID3v2 field deleted", nullptr, kID3v2Only, [&] { return Delete(std::u16string(u"Title\0\0", 7)) == 1; }, {0}},
        {"ID3v2 removed", nullptr, kID3v2Only, [&] { return Delete(u"", true) == 1; }, {0}},
        {"ID3v1 rewritten", nullptr, kID3v1Only, [&] { return Write({{"Title", "New"}}); }, {0}},
        {"APE grown", nullptr, kApeOnly, [&] { return Write({{"Title", big}}); }, {0, 10, 2000}},
        {"APE field deleted", nullptr, kApeOnly, [&] { return Delete(std::u16string(u"Album\0\0", 7)) == 1; }, {0}},
        {"all three written", nullptr, "all", [&] { return Write({{"Title", big}}); }, {0}},
        {"all three, a field deleted", nullptr, "all", [&] { return Delete(std::u16string(u"Title\0\0", 7)) == 1; }, {0}},
    };
    for (const Case& c : cases) {
        ScopedRegistry store(c.tagging ? RegistryFile(kTaggingKey, {std::string("\"Mp3TagDefault\"=dword:0000000") + c.tagging}) : "");
        auto prepare = [&] {
            WriteWholeFile(path, audio);
            if (c.setup && std::string(c.setup) == "all") TagWithMutagen();
            else if (c.setup) Python(c.setup, path);
        };
        prepare();
        const std::string before = ReadWholeFile(path);
        EXPECT_TRUE(c.act()) << c.what;
        const std::string intended = ReadWholeFile(path);
        ASSERT_FALSE(intended == before) << c.what;
        for (int64_t budget : c.budgets) {
            WriteWholeFile(path, before);
            WriteWholeFile(errors, "");
            platform::FailWritesAfter(budget, errorLog);
            const bool answered = c.act();
            platform::FailWritesAfter(-1);
            const std::string after = ReadWholeFile(path);
            // The line names the cause.
            const bool failed = ErrorLog().find(" tag: the disk is full.") != std::string::npos;
            EXPECT_TRUE(failed && after == before) << c.what << ", budget " << budget << ": " << ErrorLog();
            EXPECT_FALSE(answered) << c.what << ", budget " << budget << ": a failure was reported as success";
        }
    }
}

// The operations of the fault table, each on a file several move chunks long so that a
// rewrite moves the audio in more than one piece.
class TagRewriteFaults : public TagOperations {
protected:
    struct Case {
        std::string what;
        std::string tagging;  // value lines of the Tagging key
        std::string setup;    // mutagen snippet; "all" for the three kinds; empty: untagged
        std::function<bool()> act;
    };

    std::string LongAudio() const {
        std::string bytes;
        while (bytes.size() < 200000) bytes += audio;
        return bytes;
    }

    std::string Prepared(const Case& c) {
        WriteWholeFile(path, LongAudio());
        if (c.setup == "all") TagWithMutagen();
        else if (!c.setup.empty()) Python(c.setup, path);
        return ReadWholeFile(path);
    }

    // Runs the operation on `before` under the plan; what it answered, the file after, the error log.
    bool Run(const Case& c, const std::string& before, const platform::FaultPlan& plan) {
        WriteWholeFile(path, before);
        WriteWholeFile(errors, "");
        platform::ArmFaultPlan(plan);
        const bool answered = c.act();
        platform::DisarmFaultPlan();
        return answered;
    }

    platform::FaultPlan Plan(platform::FaultCall call, uint64_t nth, platform::FaultMode mode) {
        platform::FaultPlan plan;
        plan.call = call;
        plan.nth = nth;
        plan.mode = mode;
        plan.spared = {errorLog, infoLog, traceLog};
        return plan;
    }

    std::vector<Case> Cases() {
        const std::string big(3000, 't');
        const std::string id3v2Only =
            "t = id3.ID3(); t.add(id3.TIT2(encoding=0, text='Old')); t.add(id3.COMM(encoding=0, lang='eng', desc='', text='Keep'))\n"
            "t.add(id3.PRIV(owner='me', data=b'x' * 300)); t.save(path, v2_version=3, padding=lambda info: 200)";
        const std::string apeAndId3v1 =
            "import mutagen.apev2\na = mutagen.apev2.APEv2(); a['Title'] = 'Old' * 50; a['Album'] = 'A'; a.save(path)\n"
            "data = open(path, 'rb').read(); open(path, 'wb').write(data + b'TAG' + b'v1 title'.ljust(125, b'\\0'))";
        auto write = [this](std::vector<std::pair<std::string, std::string>> fields) {
            return [this, fields] { return Write(fields); };
        };
        std::vector<Case> cases = {
            {"ID3v2 grown past its padding", "", id3v2Only, write({{"Title", big}})},
            {"ID3v2 rewritten within its padding", "", id3v2Only, write({{"Title", "New"}})},
            {"all three kinds grown", "", "all", write({{"Title", big}})},
            {"all three kinds removed", "", "all", [this] { return Delete(u"", true) == 1; }},
            {"one field deleted from all three", "", "all",
             [this] { return Delete(std::u16string(u"Title\0\0", 7)) == 1; }},
            {"APE grown before ID3v1", "", apeAndId3v1, write({{"Comment", big}})},
            {"APE shrunk before ID3v1", "", apeAndId3v1, write({{"Title", "T"}})},
            {"APE before Lyrics3v2 grown", "",
             std::string(kTagBuilders) + "put(b'', apev2([('Album', 'A')]) + lyrics3v2('la la') + id3v1('v1'))",
             write({{"Title", big}})},
            {"damaged APE rewritten", "",
             std::string(kTagBuilders) + "put(b'', apev2([('Album', 'A'), ('Genre', 'R')], count=1) + id3v1('v1'))",
             write({{"Title", "New"}})},
            {"two leading ID3v2 tags and an appended one removed", "",
             std::string(kTagBuilders) +
                 "put(id3v2(3, [f23('TIT2', text('One'))]) + id3v2(3, [f23('TIT2', text('Two'))]),\n"
                 "    appended([f24('TALB', text('A'))]) + id3v1('v1'))",
             [this] { return Delete(u"", true) == 1; }},
            {"a field deleted from an appended ID3v2 tag", "",
             std::string(kTagBuilders) +
                 "put(b'', appended([f24('TIT2', text('T')), f24('TALB', text('A'))]) + id3v1('v1'))",
             [this] { return Delete(std::u16string(u"Album\0\0", 7)) == 1; }},
        };
        for (int choice = 0; choice <= 4; ++choice)
            cases.push_back({"untagged file, Mp3TagDefault " + std::to_string(choice),
                             "\"Mp3TagDefault\"=dword:0000000" + std::to_string(choice), "",
                             write({{"Title", "Sweep"}, {"Artist", "A"}})});
        return cases;
    }
};

// Every read, write, seek and cut of each operation fails in turn, once or short: the file is
// then byte for byte as before (and the failure reported) or as the operation leaves it
// without a fault.
TEST_F(TagRewriteFaults, EverySingleFailureLeavesTheFileAsBeforeOrAsIntended) {
    using platform::FaultCall;
    using platform::FaultMode;
    for (const Case& c : Cases()) {
        ScopedRegistry store(RegistryFile(kTaggingKey, {c.tagging}));
        const std::string before = Prepared(c);
        ASSERT_TRUE(Run(c, before, Plan(FaultCall::kWrite, 0, FaultMode::kOnce))) << c.what;
        const std::string intended = ReadWholeFile(path);
        ASSERT_FALSE(intended == before) << c.what;
        uint64_t calls[platform::kFaultCallKinds];
        for (int kind = 0; kind < platform::kFaultCallKinds; ++kind)
            calls[kind] = platform::FaultCallsSeen(FaultCall(kind));
        EXPECT_GT(calls[int(FaultCall::kWrite)], 0u) << c.what;
        int failures = 0;
        for (int kind = 0; kind < platform::kFaultCallKinds; ++kind) {
            for (FaultMode mode : {FaultMode::kOnce, FaultMode::kShort}) {
                const bool transfers = FaultCall(kind) == FaultCall::kRead || FaultCall(kind) == FaultCall::kWrite;
                if (mode == FaultMode::kShort && !transfers) continue;
                for (uint64_t nth = 1; nth <= calls[kind]; ++nth) {
                    const bool answered = Run(c, before, Plan(FaultCall(kind), nth, mode));
                    const std::string after = ReadWholeFile(path);
                    const std::string point = c.what + ": call " + std::to_string(nth) + " of kind " +
                                              std::to_string(kind) + (mode == FaultMode::kShort ? " short" : " fails");
                    if (answered) {
                        EXPECT_TRUE(after == intended) << point << ": success reported, but the file is not as intended";
                        continue;
                    }
                    ++failures;
                    EXPECT_TRUE(after == before) << point << ": the file was left changed";
                    EXPECT_NE(ErrorLog().find("Error "), std::string::npos) << point << ": no error line";
                    EXPECT_EQ(ErrorLog().find("could not be restored"), std::string::npos) << point;
                }
            }
        }
        EXPECT_GT(failures, 0) << c.what;
    }
}

// A device that refuses every call of one kind from some point on can defeat the undo too (a
// move cannot be taken back without reading and writing): the module must then say so.
// Whatever it answers, the file is as before, as intended, or reported as not restored.
TEST_F(TagRewriteFaults, APersistentFailureThatDefeatsTheUndoIsLogged) {
    using platform::FaultCall;
    using platform::FaultMode;
    int unrestored = 0;
    for (const Case& c : Cases()) {
        ScopedRegistry store(RegistryFile(kTaggingKey, {c.tagging}));
        const std::string before = Prepared(c);
        ASSERT_TRUE(Run(c, before, Plan(FaultCall::kWrite, 0, FaultMode::kOnce))) << c.what;
        const std::string intended = ReadWholeFile(path);
        uint64_t calls[platform::kFaultCallKinds];
        for (int kind = 0; kind < platform::kFaultCallKinds; ++kind)
            calls[kind] = platform::FaultCallsSeen(FaultCall(kind));
        for (int kind = 0; kind < platform::kFaultCallKinds; ++kind) {
            for (uint64_t nth = 1; nth <= calls[kind]; ++nth) {
                const bool answered = Run(c, before, Plan(FaultCall(kind), nth, FaultMode::kFromThenOn));
                const std::string after = ReadWholeFile(path);
                const bool logged = ErrorLog().find("could not be restored") != std::string::npos;
                const std::string point =
                    c.what + ": calls of kind " + std::to_string(kind) + " fail from the " + std::to_string(nth) + "th";
                if (answered) {
                    EXPECT_TRUE(after == intended) << point;
                } else if (after != before) {
                    EXPECT_TRUE(logged) << point << ": a changed file without the line that says so";
                    ++unrestored;
                } else {
                    EXPECT_FALSE(logged) << point << ": restored, yet reported as not";
                }
            }
        }
    }
    EXPECT_GT(unrestored, 0) << "no case reached a state the undo could not repair";
}

// A rewrite that fits in the padding is one write of the tag's own bytes: with the disk full
// beyond them it still succeeds, and nothing else is written or moved.
TEST_F(TagRewriteFaults, AWriteWithinThePaddingWritesOnlyTheTag) {
    const Case c = Cases()[1];
    ASSERT_EQ(c.what, "ID3v2 rewritten within its padding");
    ScopedRegistry store(RegistryFile(kTaggingKey, {c.tagging}));
    const std::string before = Prepared(c);
    TagID3v2 probe(Wide(path).c_str());
    const int64_t size = probe.GetTagSize();
    probe.file.Close();
    logs = HostLogContext{errorLog, nullptr, nullptr};  // the one handle the disk-full budget spares
    platform::FailWritesAfter(size, errorLog);
    EXPECT_TRUE(Run(c, before, Plan(platform::FaultCall::kWrite, 0, platform::FaultMode::kOnce)));
    platform::FailWritesAfter(-1);
    EXPECT_EQ(platform::FaultCallsSeen(platform::FaultCall::kWrite), 1u);
    const std::string after = ReadWholeFile(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after.substr(size_t(size)) == before.substr(size_t(size))) << "bytes behind the tag changed";
}

// An ID3v2 header claiming a few bytes more than the file holds, before an APE tag that the same
// write grows: the claim must be judged before the APE write, or the rewrite swallows the audio.
TEST_F(TagOperations, AnID3v2ClaimBeyondTheFileStaysRefusedAfterTheApeTagGrows) {
    const std::string ape = "import mutagen.apev2\na = mutagen.apev2.APEv2(); a['Title'] = 'T'; a.save(path)";
    WriteWholeFile(path, audio);
    Python(ape, path);
    const uint32_t claim = uint32_t(ReadWholeFile(path).size() - 10 + 20 + 10);
    const char size[4] = {char((claim >> 21) & 0x7F), char((claim >> 14) & 0x7F), char((claim >> 7) & 0x7F), char(claim & 0x7F)};
    const std::string damaged = std::string("ID3\x03\x00\x00", 6) + std::string(size, 4) + audio;
    WriteWholeFile(path, damaged);
    Python(ape, path);
    EXPECT_FALSE(Write({{"Title", std::string(100, 't')}}));
    const std::string after = ReadWholeFile(path);
    EXPECT_EQ(after.substr(0, damaged.size()), damaged) << "the audio was overwritten";
    EXPECT_NE(ErrorLog().find("Error writing ID3v2 tag."), std::string::npos) << ErrorLog();
}

TEST_F(TagOperations, AHeaderClaimingAMillionBytesIsNeitherRewrittenNorRemoved) {
    std::string big;
    while (big.size() < 300000) big += audio;
    std::string damaged = std::string("ID3\x03\x00\x00\x00\x3D\x04\x40", 10) + big;
    WriteWholeFile(path, damaged);
    EXPECT_FALSE(Write({{"Title", "T"}}));
    EXPECT_TRUE(ReadWholeFile(path) == damaged);
    EXPECT_NE(ErrorLog().find("Error writing ID3v2 tag."), std::string::npos) << ErrorLog();
    EXPECT_EQ(Delete(u"", true), 0);
    EXPECT_EQ(Delete(std::u16string(u"Title\0\0", 7)), 0);
    EXPECT_TRUE(ReadWholeFile(path) == damaged);
}

}  // namespace
