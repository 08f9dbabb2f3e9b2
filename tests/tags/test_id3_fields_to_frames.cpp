// Fields to frames: what each writer emits, byte for byte, and which old frames the merge keeps.
#include <gtest/gtest.h>

#include "tags/id3v2/fields_to_frames.h"
#include "tags/id3_field_support.h"

using namespace std::string_literals;
using id3parser::fieldMap;
using id3parser::frame;
using id3parser::writeOptions;
using id3test::fieldList;
using id3test::frameList;
using id3test::frameOf;
using id3test::framesOf;

namespace {

// Checks how a field map becomes ID3v2 frames and which frames already in the tag survive. The
// write helper starts from a tag without frames, so its result is purely what the writers emit;
// rewrite feeds a tag's own fields back, so a difference comes from the merge. Results are
// compared as ID and payload pairs in tag order, which makes both byte content and frame position
// count. fieldsToFrames changes the tag it is given, so a test that needs the old frames copies
// them first.
fieldMap mapOf(const fieldList& fields) {
    fieldMap map;
    for (const auto& [name, values] : fields) map[name] = values;
    return map;
}

frameList write(int32_t version, const fieldList& fields, writeOptions options = {}) {
    id3parser::tag t;
    t.version = version;
    id3parser::fieldsToFrames(t, mapOf(fields), options);
    return framesOf(t);
}

// Reads the tag's fields and writes them straight back.
frameList rewrite(id3parser::tag& t, writeOptions options = {}) {
    id3parser::fieldsToFrames(t, id3test::fieldsOf(t), options);
    return framesOf(t);
}

// The s suffix keeps the closing zero, which ends the owner text in a POPM frame; one rating byte
// and a four-byte play counter follow.
const std::string popmOwner = "Windows Media Player 9 Series\0"s;

// Options are given by position: the first number is the text encoding, 0 to 3 as in the ID3v2
// encoding byte; the second, when 1, leaves a v2.3 date whole in TYER; the third, when 1, writes a
// rating as TXXX text instead of POPM.
struct writeCase {
    const char* what;
    int32_t version;
    fieldList fields;
    frameList expected;
    writeOptions options = {};
};

}  // namespace

// A v2.3 date is split: 1999-07-05 gives TYER 1999 and TDAT 0507, day before month, and 1999-07
// gives 0007 with a zero day. Rating 7 becomes byte 0xA0 and 10 becomes 0xFF, while 0 and 11 stay
// text in TXXX. 4294967303 is 2^32 + 7, so a reading cut to 32 bits would wrongly pass as 7.
TEST(Id3FieldWriters, FramesOfEachRule) {
    // Literals are split after an escape when the next character would extend it: "\01" is one
    // octal escape, and \xFE followed by A would run on as a hex number. In TCON a value that
    // begins with a bracket gets a second one, so "(Live)" is stored as "((Live)" and not taken
    // for a genre reference.
    const writeCase cases[] = {
        {"multi joins in v2.3", 3, {{"Artist", {"A", "B"}}}, {{"TPE1", "\0A/B\0"s}}},
        {"multi one string each in v2.4", 4, {{"Artist", {"A", "B"}}}, {{"TPE1", "\0A\0B\0"s}}},
        {"caller's spelling is folded", 3, {{"ARTIST", {"A"}}}, {{"TPE1", "\0A\0"s}}},
        {"single with two values, v2.4", 4, {{"Title", {"a", "b"}}}, {{"TXXX", "\0Title\0a\0b\0"s}}},
        {"single with two values, v2.3", 3, {{"Title", {"a", "b"}}},
         {{"TXXX", "\0Title\0a\0"s}, {"TXXX", "\0Title\0b\0"s}}},
        {"genre joins with ';' in v2.3", 3, {{"Genre", {"(Live)", "Rock"}}}, {{"TCON", "\0((Live);Rock\0"s}}},
        {"genre strings in v2.4", 4, {{"Genre", {"(Live)", "Rock"}}}, {{"TCON", "\0((Live)\0Rock\0"s}}},
        {"v2.3 full date", 3, {{"Year", {"1999-07-05"}}}, {{"TYER", "\0" "1999\0"s}, {"TDAT", "\0" "0507\0"s}}},
        {"v2.3 date as is", 3, {{"Year", {"1999-07-05"}}}, {{"TYER", "\0" "1999-07-05\0"s}}, {0, 1, 0}},
        {"v2.3 spaced date", 3, {{"Year", {"1999 07 05"}}}, {{"TYER", "\0" "1999\0"s}, {"TDAT", "\0" "0507\0"s}}},
        {"v2.3 month", 3, {{"Year", {"1999-07"}}}, {{"TYER", "\0" "1999\0"s}, {"TDAT", "\0" "0007\0"s}}},
        {"v2.3 year of no form is dropped", 3, {{"Year", {"circa 1999"}}}, {}},
        {"v2.3 two years leave as text", 3, {{"Year", {"1998", "1999"}}},
         {{"TXXX", "\0Year\0" "1998\0"s}, {"TXXX", "\0Year\0" "1999\0"s}}},
        {"v2.4 date", 4, {{"Year", {"1999-07-05"}}}, {{"TDRC", "\0" "1999-07-05\0"s}}},
        {"v2.4 interval", 4, {{"Year", {"1999/2000"}}}, {{"TDRC", "\0" "1999/2000\0"s}}},
        {"v2.4 year of no form", 4, {{"Year", {"circa 1999"}}}, {{"TXXX", "\0Year\0circa 1999\0"s}}},
        {"v2.3 original year", 3, {{"Original release year", {"1970"}}}, {{"TORY", "\0" "1970\0"s}}},
        {"v2.3 original date", 3, {{"Original release year", {"1970-01"}}},
         {{"TXXX", "\0Original release year\0" "1970-01\0"s}}},
        {"v2.4 credits", 4, {{"Musician Credits", {"guitar", "Bob"}}}, {{"TMCL", "\0guitar\0Bob\0"s}}},
        {"v2.3 credits", 3, {{"Musician Credits", {"guitar"}}}, {{"TXXX", "\0Musician Credits\0guitar\0"s}}},
        {"v2.3 recording dates", 3, {{"Recording dates", {"x"}}}, {{"TRDA", "\0x\0"s}}},
        {"v2.4 recording dates", 4, {{"Recording dates", {"x"}}}, {{"TXXX", "\0Recording dates\0x\0"s}}},
        {"number keeps its first value only", 4, {{"Track", {"1/12", "2"}}}, {{"TRCK", "\0" "1/12\0"s}}},
        {"rating 7", 3, {{"Rating", {"7"}}}, {{"POPM", popmOwner + "\xA0\0\0\0\0"s}}},
        {"rating 10", 4, {{"Rating", {" 10 stars"}}}, {{"POPM", popmOwner + "\xFF\0\0\0\0"s}}},
        {"rating 0", 4, {{"Rating", {"0"}}}, {{"TXXX", "\0Rating\0" "0\0"s}}},
        {"rating 11", 4, {{"Rating", {"11"}}}, {{"TXXX", "\0Rating\0" "11\0"s}}},
        {"rating past 32 bits", 4, {{"Rating", {"4294967303"}}}, {{"TXXX", "\0Rating\0" "4294967303\0"s}}},
        {"no rating frames", 4, {{"Rating", {"7"}}}, {{"TXXX", "\0Rating\0" "7\0"s}}, {0, 0, 1}},
        {"comment with description", 3, {{"Comment Notes", {"x"}}}, {{"COMM", "\0engNotes\0x\0"s}}},
        {"comment without description", 3, {{"CommentNotes", {"x"}}, {"Comment", {"y"}}},
         {{"COMM", "\0eng\0y\0"s}, {"COMM", "\0engNotes\0x\0"s}}},
        {"user URL per value", 4, {{"User defined URL link Shop", {"http://a", "http://b\xC3\xA9"}}},
         {{"WXXX", "\0Shop\0http://a"s}, {"WXXX", "\0Shop\0http://b\xE9"s}}},
        {"URL frame", 3, {{"Payment", {"http://p\xC3\xA9"}}}, {{"WPAY", "http://p\xE9"s}}},
        {"lyrics", 4, {{"Lyrics", {"la"}}}, {{"USLT", "\0eng\0la\0"s}}},
        {"ReplayGain always ANSI", 4, {{"replaygain_album_gain", {"-1.0 dB", "x"}}},
         {{"TXXX", "\0replaygain_album_gain\0-1.0 dB\0"s}}, {1, 0, 0}},
        {"v2.3 slash list", 3, {{"Soloist", {"A", "B"}}}, {{"TXXX", "\0Soloist\0A/B\0"s}}},
        {"v2.3 other list", 3, {{"Mood", {"A", "B"}}}, {{"TXXX", "\0Mood\0A\0"s}, {"TXXX", "\0Mood\0B\0"s}}},
        {"UTF-8 in v2.3 is UTF-16", 3, {{"Title", {"A"}}}, {{"TIT2", "\1\xFF\xFE" "A\0\0\0"s}}, {3, 0, 0}},
        {"UTF-16BE in v2.4 is UTF-16", 4, {{"Title", {"A"}}}, {{"TIT2", "\1\xFF\xFE" "A\0\0\0"s}}, {2, 0, 0}},
        {"UTF-8 in v2.4", 4, {{"Title", {"\xC3\xA9"}}}, {{"TIT2", "\3\xC3\xA9\0"s}}, {3, 0, 0}},
        {"write order", 4,
         {{"Zeta", {"z"}}, {"Artist", {"a"}}, {"Year", {"2001"}}, {"Genre", {"g"}}, {"Title", {"t"}},
          {"Track", {"1"}}, {"Alpha", {"x"}}},
         {{"TIT2", "\0t\0"s}, {"TCON", "\0g\0"s}, {"TDRC", "\0" "2001\0"s}, {"TRCK", "\0" "1\0"s},
          {"TPE1", "\0a\0"s}, {"TXXX", "\0" "Alpha\0x\0"s}, {"TXXX", "\0Zeta\0z\0"s}}},
    };
    for (const writeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Order counts too: in the last case the fields with frames of their own come first, in an
        // order unlike the one given, and then the TXXX frames by name, Alpha before Zeta.
        EXPECT_EQ(write(c.version, c.fields, c.options), c.expected);
    }
}

TEST(Id3FieldWriters, VersionFallbackAndEncodingErrors) {
    id3parser::tag t;  // no version yet: written as v2.3
    // The joined A/B shows that the v2.3 rule was used, as v2.4 would store two strings.
    id3parser::fieldsToFrames(t, mapOf({{"Artist", {"A", "B"}}}), {});
    EXPECT_EQ(t.version, 3);
    EXPECT_EQ(framesOf(t), (frameList{{"TPE1", "\0A/B\0"s}}));

    // An encoding no writer knows fails the call; the old frames are gone with it.
    t.version = 4;
    t.frames = {frameOf("PRIV", "owner\0x"s)};
    EXPECT_THROW(id3parser::fieldsToFrames(t, mapOf({{"Title", {"t"}}}), {4, 0, 0}), id3parser::writeError);
    // The loop also passes on an empty list. A tag whose write threw can no longer supply its old
    // frames, so a retry needs a fresh reading.
    for (const frame& f : t.frames) EXPECT_NE(f.id, id3parser::frameId("PRIV"));
}

TEST(Id3KeepUnchanged, RewriteWithTheFieldsReadKeepsEveryFrameInItsPlace) {
    id3parser::tag t;
    t.version = 3;
    // Several payloads lack the closing zero that the writers add, so equal bytes mean that the
    // stored frame was kept, not rebuilt. The second TIT2 and the unfamiliar TXYZ must survive
    // too.
    t.frames = {frameOf("TIT2", "\0Song\0"s),         frameOf("TIT2", "\0Other"s),
                frameOf("TPE1", "\1\xFF\xFE" "A\0/\0B\0"s), frameOf("TYER", "\0" "1999"s),
                frameOf("TDAT", "\0" "0507\0"s),      frameOf("COMM", "\0deuNotes\0hallo"s),
                frameOf("APIC", "\0image/png\0\3\0png"s), frameOf("PRIV", "owner\0\1\2"s),
                frameOf("TXYZ", "\0\0"s),             frameOf("POPM", "x\0\0"s)};
    const frameList before = framesOf(t);
    EXPECT_EQ(rewrite(t), before);
    // A second pass catches a change that only the next reading would bring out.
    EXPECT_EQ(rewrite(t), before);
}

// Only Title changes, so only TIT2 gains the writers' closing zero. Year comes from TYER and TDAT
// together; since it is unchanged both stay, with TPE1 still between them.
TEST(Id3KeepUnchanged, ChangedFieldsAreWrittenAnewAheadOfTheKeptFrames) {
    id3parser::tag t;
    t.version = 3;
    t.frames = {frameOf("TIT2", "\0Song"s), frameOf("TYER", "\0" "1999"s), frameOf("TPE1", "\0Me"s),
                frameOf("TDAT", "\0" "0507"s), frameOf("COMM", "\0eng\0c"s)};
    fieldMap map;
    id3parser::framesToFields(t, map);
    map["Title"] = {"New"};
    id3parser::fieldsToFrames(t, map, {});
    EXPECT_EQ(framesOf(t), (frameList{{"TIT2", "\0New\0"s},
                                      {"TYER", "\0" "1999"s},
                                      {"TPE1", "\0Me"s},
                                      {"TDAT", "\0" "0507"s},
                                      {"COMM", "\0eng\0c"s}}));
}

// A field nobody named keeps all the frames that gave it its values, duplicates and frames the
// version does not define included; a named field replaces every one of them.
TEST(Id3KeepUnchanged, AFieldKeepsOrLosesAllItsFramesTogether) {
    struct fieldCase {
        const char* what;
        int32_t version;
        std::vector<frame> frames;
        fieldList named;     // fields set after reading; empty: the fields read go back as they are
        frameList expected;  // with nothing named: the frames as they were
    };
    // With Mood read as a and b and then set to a and c, the unchanged a does not save its frame:
    // both old Mood frames go and one TXXX with both strings takes their place. The changed gain
    // keeps the spelling read from the tag, although the test names it in lower case. TYER and
    // TDRC, both behind Year, give way to a single TDRC.
    const fieldCase cases[] = {
        {"TYER beside TDRC in v2.4", 4, {frameOf("TYER", "\0" "2007\0"s), frameOf("TDRC", "\0" "2007\0"s)}, {}, {}},
        {"two TALB", 3, {frameOf("TALB", "\0One\0"s), frameOf("TALB", "\0Two\0"s)}, {}, {}},
        {"TRCK of three numbers", 3, {frameOf("TRCK", "\0" "1/2/99\0"s)}, {}, {}},
        {"TDRC in a v2.3 tag", 3, {frameOf("TDRC", "\0" "1999-07-05"s)}, {}, {}},
        {"non-ASCII ANSI text", 3, {frameOf("TIT2", "\0Caf\xE9"s)}, {}, {}},
        {"v2.3 text frame with two strings", 3, {frameOf("TPE1", "\0A\0B"s)}, {}, {}},
        {"UTF-16 without byte order mark", 4, {frameOf("TALB", "\1A\0"s)}, {}, {}},
        {"numbered TXXX", 4, {frameOf("TXXX", "\0Mood[1]\0a"s), frameOf("TXXX", "\0Mood[2]\0b"s)}, {}, {}},
        {"ReplayGain TXXX", 4, {frameOf("TXXX", "\3replaygain_track_gain\0-2 dB"s)}, {}, {}},
        {"compilation without album artist", 4, {frameOf("TCMP", "\0" "1"s)}, {}, {}},
        {"empty title", 4, {frameOf("TIT2", "\0\0"s)}, {}, {}},
        {"year named", 4, {frameOf("TYER", "\0" "2007\0"s), frameOf("TDRC", "\0" "2007\0"s)},
         {{"Year", {"2008"}}}, {{"TDRC", "\0" "2008\0"s}}},
        {"album named", 3, {frameOf("TALB", "\0One\0"s), frameOf("TIT2", "\0T"s), frameOf("TALB", "\0Two\0"s)},
         {{"Album", {"Three"}}}, {{"TALB", "\0Three\0"s}, {"TIT2", "\0T"s}}},
        {"one changed Mood value", 4,
         {frameOf("TXXX", "\0Mood\0a"s), frameOf("TXXX", "\0Key\0k"s), frameOf("TXXX", "\0Mood\0b"s)},
         {{"Mood", {"a", "c"}}}, {{"TXXX", "\0Mood\0a\0c\0"s}, {"TXXX", "\0Key\0k"s}}},
        {"changed gain", 4, {frameOf("TXXX", "\3REPLAYGAIN_TRACK_GAIN\0-2 dB"s), frameOf("TCMP", "\0" "1"s)},
         {{"replaygain_track_gain", {"-3 dB"}}},
         {{"TXXX", "\0REPLAYGAIN_TRACK_GAIN\0-3 dB\0"s}, {"TCMP", "\0" "1"s}}},
        {"empty title named", 4, {frameOf("TIT2", "\0\0"s)}, {{"Title", {"T"}}}, {{"TIT2", "\0T\0"s}}},
    };
    for (const fieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        id3parser::tag t;
        t.version = c.version;
        t.frames = c.frames;
        fieldMap map = id3test::fieldsOf(t);
        // Named values replace the ones read, so the rest of the map still equals what the frames
        // gave.
        for (const auto& [name, values] : c.named) map[name] = values;
        const frameList before = framesOf(t);
        id3parser::fieldsToFrames(t, map, {});
        EXPECT_EQ(framesOf(t), c.named.empty() ? before : c.expected);
        EXPECT_EQ(t.version, c.version);
    }
}

// A v2.2 tag becomes v2.3 with every frame that has a v2.3 form, under its v2.3 ID.
TEST(Id3KeepUnchanged, AV22TagKeepsItsFramesAsV23) {
    id3parser::tag t;
    t.version = 2;
    t.frames = {frameOf("TIT2", "\0T"s), frameOf("TCMP", "\0" "1"s), frameOf("USLT", "\0eng\0l"s),
                frameOf("TSOA", "\0a"s), frameOf("TDAT", "\0" "0304"s), frameOf("TYER", "\0" "2010"s),
                frameOf("APIC", "\0image/jpeg\0\3\0j"s)};
    // frameOf is given a four-character ID, so the zero ID is set afterwards. It marks a frame
    // without a v2.3 form, which is why the expected list lacks it.
    frame unknown = frameOf("XXXX", "x"s);
    unknown.id = 0;
    t.frames.push_back(unknown);
    // UTF-16 is asked for, yet the kept frames hold on to encoding byte 0: the option applies to
    // frames written anew, not to kept ones.
    EXPECT_EQ(rewrite(t, {1, 0, 0}),
              (frameList{{"TIT2", "\0T"s}, {"TCMP", "\0" "1"s}, {"USLT", "\0eng\0l"s}, {"TSOA", "\0a"s},
                         {"TDAT", "\0" "0304"s}, {"TYER", "\0" "2010"s}, {"APIC", "\0image/jpeg\0\3\0j"s}}));
    EXPECT_EQ(t.version, 3);
}

// Frames held as stored (compressed, encrypted) give no field: they stay, unless their ID's own
// field is named.
TEST(Id3KeepUnchanged, OpaqueFramesStayUnlessTheirFieldIsNamed) {
    id3parser::tag t;
    t.version = 4;
    t.frames = {frameOf("TIT2", "zzzz"s), frameOf("TXXX", "yyyy"s), frameOf("TALB", "\0A"s)};
    // Only TALB stays readable, so the map read below has a single field.
    for (frame& f : t.frames) f.opaque = f.id != id3parser::frameId("TALB");
    fieldMap map = id3test::fieldsOf(t);
    EXPECT_EQ(map.size(), 1u);
    // TIT2 could not be read, but Title is the field of that ID, so naming it replaces the opaque
    // frame. A TXXX frame carries its field name inside the payload, so an opaque one can't be
    // matched by name and stays.
    map["Title"] = {"New"};
    id3parser::fieldsToFrames(t, map, {});
    EXPECT_EQ(framesOf(t), (frameList{{"TIT2", "\0New\0"s}, {"TXXX", "yyyy"s}, {"TALB", "\0A"s}}));
}

// A readable frame whose field is missing from the map counts as deleted, unlike an opaque frame,
// which never gave a field. Both COMM frames stand behind Comment, so both go, while TIT2 is kept
// without a closing zero.
TEST(Id3KeepUnchanged, DeletedFieldTakesItsFramesAlong) {
    id3parser::tag t;
    t.version = 3;
    t.frames = {frameOf("TIT2", "\0Song"s), frameOf("COMM", "\0eng\0c"s), frameOf("COMM", "\0eng\0d"s)};
    fieldMap map;
    id3parser::framesToFields(t, map);
    id3parser::eraseField(map, "Comment");
    id3parser::fieldsToFrames(t, map, {});
    EXPECT_EQ(framesOf(t), (frameList{{"TIT2", "\0Song"s}}));
}
