// Frames to fields: key order, the shared predicates and every reader, from frame bodies written out byte by byte.
#include <gtest/gtest.h>

#include "tags/id3v2/frames_to_fields.h"
#include "tags/id3_field_support.h"

using namespace std::string_literals;
using id3parser::fieldMap;
using id3parser::frame;
using id3test::fieldList;
using id3test::frameOf;

// Expected order follows from folding and signed bytes. 0xC3 is -61 as a signed char, so the
// accented key comes before the ASCII ones. Folding puts "ALBUM" before "alpha" (b before p) and
// "Zeta" last, whereas raw bytes would put Z (0x5A) ahead of a (0x61).
TEST(Id3FieldMap, KeysFoldAsciiOnlyAndSortBytesAsSigned) {
    fieldMap map;
    id3parser::addFieldValue(map, "ALBUM", "one");
    id3parser::addFieldValue(map, "Album", "two");
    id3parser::addFieldValue(map, "Zeta", "z");
    id3parser::addFieldValue(map, "alpha", "a");
    id3parser::addFieldValue(map, "\xC3\x89t\xC3\xA9", "e");
    id3parser::addFieldValue(map, "Empty", "");  // ignored, creates nothing
    EXPECT_EQ(id3test::listOf(map), (fieldList{{"\xC3\x89t\xC3\xA9", {"e"}},
                                               {"ALBUM", {"one", "two"}},  // first spelling kept
                                               {"alpha", {"a"}},
                                               {"Zeta", {"z"}}}));
    // A UTF-8 byte sorts before the end of a key; keys end at their first 0 byte.
    EXPECT_TRUE(id3parser::ciLess("ab\xC3", "ab"));
    // With "ab" equal in both, the comparison comes down to 0xC3, read as -61, against the end of
    // the shorter key, which counts as 0. The longer key is therefore the smaller one, the reverse
    // of plain std::string order.
    EXPECT_FALSE(id3parser::ciLess("ab", "ab\xC3"));
    // The s suffix matters: it builds a five-character string with the 0 byte inside. A plain
    // literal converted to a string would already stop at "ab", and the cut at the first 0 byte
    // would go untested.
    EXPECT_TRUE(id3parser::ciEqual("ab\0cd"s, "AB"));
    // Letters outside ASCII are not folded.
    EXPECT_FALSE(id3parser::ciEqual("\xC3\x89", "\xC3\xA9"));
}

// Setting differs from adding in two ways: it replaces the whole list, here both "3" and "4", and
// it stores an empty value where addFieldValue ignores one. The key keeps the spelling it was
// first added with.
TEST(Id3FieldMap, SetAndEraseWorkUnderFolding) {
    fieldMap map;
    id3parser::addFieldValue(map, "Rating", "3");
    id3parser::addFieldValue(map, "Rating", "4");
    id3parser::setFieldValue(map, "RATING", "");
    EXPECT_EQ(id3test::listOf(map), (fieldList{{"Rating", {""}}}));
    EXPECT_TRUE(id3parser::hasField(map, "rating"));
    id3parser::eraseField(map, "rAtInG");
    EXPECT_FALSE(id3parser::hasField(map, "Rating"));
    // Asking for the values of a missing field inserts it with an empty list, and the next line
    // checks just that. The order of the two lines matters, and a caller that must not create a
    // key should ask hasField instead.
    EXPECT_TRUE(id3parser::fieldValues(map, "New").empty());
    EXPECT_TRUE(id3parser::hasField(map, "New"));
}

// Each part has a fixed width, so "1999-7" and "199" fail, and a time needs the T rather than a
// space. An interval is exactly two dates around one slash, and the two may differ in precision,
// as in "1999/2000-01".
TEST(Id3FieldPredicates, DatesAndIntervals) {
    const std::pair<const char*, bool> cases[] = {
        {"1999", true},           {"1999-07", true},         {"1999-07-05", true},
        {"1999-07-05T10", true},  {"1999-07-05T10:11", true}, {"1999-07-05T10:11:12", true},
        {"1999/2000-01", true},   {"199", false},            {"1999-7", false},
        {"1999-07-05 10", false}, {"1999/", false},          {"1999/2000/2001", false},
        {"", false},              {"19a9", false},           {"1999-07-05T10:11:12Z", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(id3parser::isDateOrInterval(text), expected) << text;
}

// Tuples hold the input, the string left after the call and the returned flag. One call takes off
// just the last index, so "x[1][2]" becomes "x[1]". Brackets that are empty or hold a letter stay,
// and the string is then unchanged.
TEST(Id3FieldPredicates, IndexSuffixAndNameLists) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"Mood[2]", "Mood", true}, {"Mood[12]", "Mood", true}, {"x[1][2]", "x[1]", true},
        {"[1]", "", true},         {"Mood[]", "Mood[]", false}, {"Mood[a]", "Mood[a]", false},
        {"Mood2]", "Mood2]", false}, {"Mood", "Mood", false},
    };
    for (const auto& [text, stripped, result] : cases) {
        std::string s = text;
        EXPECT_EQ(id3parser::stripIndexSuffix(s), result) << text;
        EXPECT_EQ(s, stripped) << text;
    }
    EXPECT_TRUE(id3parser::isSlashListField("soloists"));
    EXPECT_TRUE(id3parser::isSlashListField("CONDUCTORSORT"));
    // Names must match in full apart from case: two listed names joined by a semicolon do not
    // count, nor does the mere beginning of one. The ReplayGain check below is as exact and
    // refuses a trailing space.
    EXPECT_FALSE(id3parser::isSlashListField("Soloist;SoloistSort"));
    EXPECT_FALSE(id3parser::isSlashListField("Solo"));
    EXPECT_TRUE(id3parser::isReplayGainKey("REPLAYGAIN_album_PEAK"));
    EXPECT_FALSE(id3parser::isReplayGainKey("replaygain_track_gain "));
}

// Leading blanks and one sign are skipped, digits are read up to the first other character, and
// text without digits gives 0. Values beyond the range stick at the nearest limit: 4294967303 is
// 2^32 + 7. The last case is the limit itself, which must pass unchanged.
TEST(Id3FieldPredicates, DecimalParseSaturates) {
    const std::pair<const char*, int32_t> cases[] = {
        {"7", 7},   {"  +7x", 7}, {"\t-3", -3}, {"abc", 0}, {"4294967303", INT32_MAX},  // would wrap to 7
        {"-99999999999", INT32_MIN}, {"2147483647", INT32_MAX},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(id3parser::parseDecimalSaturating(text), expected) << text;
}

namespace {

// One row of a reader table. The normal list is also what a strict read must give when strictFails
// is false, so a row describes both modes.
struct readCase {
    const char* what;
    int32_t version;
    std::vector<frame> frames;
    fieldList normal;    // read non-strict, frame after frame into one map
    bool strictFails;    // whether a strict read of some frame is a parse error
};

// All frames of a row share one map, so a later frame sees what earlier ones stored; the year and
// date rows depend on this. In strict mode the first frame that throws ends the read, and its
// exception passes through to the caller.
fieldList readAll(const readCase& c, bool strict) {
    fieldMap map;
    for (const frame& f : c.frames) id3parser::readFrameFields(f, c.version, map, strict);
    return id3test::listOf(map);
}

// Taking the array by reference lets N be deduced, so tables need no count. Each row is read
// twice, which pins the rule that strict mode may refuse a frame but must not change the fields of
// one it accepts.
template <size_t N>
void checkReads(const readCase (&cases)[N]) {
    for (const readCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readAll(c, false), c.normal);
        if (c.strictFails) {
            EXPECT_THROW(readAll(c, true), id3parser::parseError);
        } else {
            EXPECT_EQ(readAll(c, true), c.normal);
        }
    }
}

// Body layout: owner text, its 0 terminator, one rating byte, then a four-byte play counter of 1.
// Both literals need the s suffix because they contain 0 bytes.
frame popm(uint8_t rating) { return frameOf("POPM", "a@b\0"s + char(rating) + "\0\0\0\1"s); }

}  // namespace

TEST(Id3FrameReaders, FieldsOfEachReader) {
    const readCase cases[] = {
        {"v2.3 multi splits on slash", 3, {frameOf("TPE1", "\0A/B/C"s)}, {{"Artist", {"A", "B", "C"}}}, false},
        {"empty slash pieces add nothing", 3, {frameOf("TCOM", "\0a//b/"s)}, {{"Composer", {"a", "b"}}}, false},
        {"v2.4 multi keeps strings whole", 4, {frameOf("TPE1", "\0A/B\0C"s)}, {{"Artist", {"A/B", "C"}}}, false},
        {"v2.3 multi with two strings", 3, {frameOf("TPE1", "\0A\0B"s)}, {{"Artist", {"A", "B"}}}, true},
        {"single takes string 0", 4, {frameOf("TIT2", "\0One\0Two"s)}, {{"Title", {"One"}}}, false},
        {"UTF-16 with BOM", 3, {frameOf("TALB", "\1\xFF\xFE" "A\0\xE9\0\0\0"s)}, {{"Album", {"A\xC3\xA9"}}}, false},
        {"UTF-16 without BOM", 3, {frameOf("TALB", "\1A\0"s)}, {{"Album", {"A"}}}, true},
        {"ANSI above 0x7F", 3, {frameOf("TALB", "\0\x80"s)}, {{"Album", {"\xE2\x82\xAC"}}}, true},
        {"misspelt names", 4,
         {frameOf("WCOP", "http://c"s), frameOf("TPE4", "\0R"s), frameOf("TSOC", "\0S"s)},
         {{"ComposerSort", {"S"}}, {"Copyright/Legal infromation", {"http://c"}},
          {"Interpreted, remixed, or otherwise modified by", {"R"}}},
         false},
        {"URL frames are ISO-8859-1", 3, {frameOf("WOAR", "http://a\xE9\0junk"s)},
         {{"Official artist/performer webpage", {"http://a\xC3\xA9"}}}, false},
        {"TXXX slash list in v2.3", 3, {frameOf("TXXX", "\0Soloist\0X/Y"s)}, {{"Soloist", {"X", "Y"}}}, false},
        {"TXXX other name in v2.3", 3, {frameOf("TXXX", "\0Other\0X/Y"s)}, {{"Other", {"X/Y"}}}, false},
        {"TXXX slash list in v2.4", 4, {frameOf("TXXX", "\0Soloist\0X/Y"s)}, {{"Soloist", {"X/Y"}}}, false},
        {"TXXX v2.4 several values", 4, {frameOf("TXXX", "\0Mood\0a\0b"s)}, {{"Mood", {"a", "b"}}}, false},
        {"TXXX numbered descriptions join", 4,
         {frameOf("TXXX", "\0Mood[1]\0a"s), frameOf("TXXX", "\0Mood[2]\0b"s)}, {{"Mood", {"a", "b"}}}, false},
        {"TXXX without description", 4, {frameOf("TXXX", "\0\0x"s)}, {}, false},
        {"TXXX named only by an index", 4, {frameOf("TXXX", "\0[1]\0x"s)}, {}, false},
        {"TXXX without value", 4, {frameOf("TXXX", "\0Mood"s)}, {}, true},
        {"ReplayGain keeps its spelling", 4, {frameOf("TXXX", "\0REPLAYGAIN_TRACK_GAIN\0-3.20 dB"s)},
         {{"REPLAYGAIN_TRACK_GAIN", {"-3.20 dB"}}}, false},
        {"ReplayGain without a digit", 4, {frameOf("TXXX", "\0replaygain_album_peak\0n/a"s)}, {}, true},
        {"WXXX with description", 4, {frameOf("WXXX", "\0Shop\0http://x"s)},
         {{"User defined URL link Shop", {"http://x"}}}, false},
        {"WXXX without description", 4, {frameOf("WXXX", "\1\xFF\xFE\0\0http://y"s)},
         {{"User defined URL link", {"http://y"}}}, false},
        {"COMM with description", 3, {frameOf("COMM", "\0deuNotes\0hallo"s)}, {{"Comment Notes", {"hallo"}}}, false},
        {"COMM without description", 3, {frameOf("COMM", "\0eng\0hi"s)}, {{"Comment", {"hi"}}}, false},
        {"USLT", 4, {frameOf("USLT", "\3engdesc\0la la"s)}, {{"Lyrics", {"la la"}}}, false},
        {"TMCL in v2.4 reads string 0", 4, {frameOf("TMCL", "\0guitar\0Bob"s)}, {{"Musician Credits", {"guitar"}}},
         false},
        {"TMCL in v2.3", 3, {frameOf("TMCL", "\0guitar"s)}, {{"Musician Credits", {"guitar"}}}, true},
        {"TDRC in v2.3", 3, {frameOf("TDRC", "\0" "2001"s)}, {{"Year", {"2001"}}}, true},
        {"TORY in v2.4", 4, {frameOf("TORY", "\0" "1970"s)}, {{"Original release year", {"1970"}}}, true},
        {"unmapped T frame with two strings in v2.3", 3, {frameOf("TXYZ", "\0a\0b"s)}, {}, true},
        {"unmapped frames", 4, {frameOf("APIC", "\0image/png\0\3\0x"s), frameOf("PRIV", "o\0x"s)}, {}, false},
    };
    checkReads(cases);
}

// TDAT is day then month, so "0507" with 1999 gives 1999-07-05 in either frame order; alone it
// gets the placeholder year 0000. The encoding byte stands in its own literal because an octal
// escape takes up to three digits: "\01999" would be byte 1 followed by "999".
TEST(Id3FrameReaders, YearAndDateMerge) {
    const readCase cases[] = {
        {"TYER then TDAT", 3, {frameOf("TYER", "\0" "1999"s), frameOf("TDAT", "\0" "0507"s)},
         {{"Year", {"1999-07-05"}}}, false},
        {"TDAT then TYER", 3, {frameOf("TDAT", "\0" "0507"s), frameOf("TYER", "\0" "1999"s)},
         {{"Year", {"1999-07-05"}}}, false},
        {"day 00", 3, {frameOf("TYER", "\0" "1999"s), frameOf("TDAT", "\0" "0007"s)}, {{"Year", {"1999-07"}}}, false},
        {"day 00 before the year loses the month", 3, {frameOf("TDAT", "\0" "0007"s), frameOf("TYER", "\0" "1999"s)},
         {{"Year", {"1999"}}}, false},
        {"TDAT alone", 3, {frameOf("TDAT", "\0" "0507"s)}, {{"Year", {"0000-07-05"}}}, false},
        {"empty TYER, then a real one", 3, {frameOf("TYER", "\0"s), frameOf("TYER", "\0" "1999"s)},
         {{"Year", {"1999"}}}, true},
        {"odd TYER after a year", 3, {frameOf("TDRC", "\0" "2001"s), frameOf("TYER", "\0" "circa"s)},
         {{"Year", {"2001"}}}, true},
        {"TYER in v2.4", 4, {frameOf("TYER", "\0" "1999"s)}, {{"Year", {"1999"}}}, true},
    };
    checkReads(cases);
    // An empty TYER alone is the one empty value a reader ever stores.
    fieldMap map;
    id3parser::readFrameFields(frameOf("TYER", "\0"s), 3, map, false);
    EXPECT_EQ(id3test::listOf(map), (fieldList{{"Year", {""}}}));
}

TEST(Id3FrameReaders, GenreCodesAndLists) {
    const std::tuple<int32_t, std::string, std::vector<std::string>> cases[] = {
        {3, "(17)", {"Rock"}},
        {3, "(4)Eurodisco", {"Disco"}},
        {3, "(31)(4)", {"Trance"}},
        {3, "Rock; Pop", {"Rock", "Pop"}},
        {3, "Rock;;Pop", {"Rock", "Pop"}},
        {3, "Rock;(Pop)", {"Rock"}},
        {3, " Jazz ; Funk  ", {"Jazz", "Funk  "}},
        {3, "(RX)", {"Remix"}},
        {3, "(CR)", {"Cover"}},
        {3, "(AX)", {}},
        {3, "(XR)", {}},
        {3, "(RX)x", {}},
        {3, "(125)", {"Dance Hall"}},
        {3, "(126)", {}},
        {3, "(4294967313)", {}},  // past 32 bits: no genre, not a wrapped "(17)"
        {3, "((Live)", {"(Live)"}},
        {3, "(40)", {"Alternative Rock"}},
        {4, "Rock;Pop", {"Rock;Pop"}},
        {4, "17", {"17"}},
        {4, "(17)\0Pop"s, {"Rock", "Pop"}},
    };
    for (const auto& [version, text, genres] : cases) {
        fieldMap map;
        id3parser::readFrameFields(frameOf("TCON", "\0"s + text), version, map, false);
        // A text that yields no genre must leave the key out altogether, not store it with an
        // empty list.
        const fieldList expected = genres.empty() ? fieldList{} : fieldList{{"Genre", genres}};
        EXPECT_EQ(id3test::listOf(map), expected) << text;
    }
}

// Neighbouring bytes pin the edges between ratings: 0x20 gives 3 and 0x21 gives 4, 0x80 gives 6
// and 0x81 gives 7, 0xE4 gives 9 and 0xE5 gives 10. Byte 0 means no rating, marked by a null
// pointer, and must add no field.
TEST(Id3FrameReaders, PopularimeterRatings) {
    const std::pair<uint8_t, const char*> cases[] = {
        {0x00, nullptr}, {0x01, "2"}, {0x02, "3"}, {0x20, "3"}, {0x21, "4"}, {0x80, "6"},
        {0x81, "7"},     {0xC4, "8"}, {0xE4, "9"}, {0xE5, "10"}, {0xFF, "10"},
    };
    for (const auto& [byte, rating] : cases) {
        fieldMap map;
        id3parser::readFrameFields(popm(byte), 4, map, true);
        const fieldList expected = rating ? fieldList{{"Rating", {rating}}} : fieldList{};
        EXPECT_EQ(id3test::listOf(map), expected) << int(byte);
    }
    // Of several POPM frames the last non-zero one wins.
    fieldMap map;
    // Ratings replace each other instead of piling up as other repeated fields do: 0x80 stores
    // "6", 0xFF turns it into "10", and 0x00 leaves that alone.
    for (uint8_t b : {0x80, 0xFF, 0x00}) id3parser::readFrameFields(popm(b), 3, map, false);
    EXPECT_EQ(id3test::listOf(map), (fieldList{{"Rating", {"10"}}}));
    // The three bodies are empty, lack the owner's terminator, or end right after it with no
    // rating byte. They throw even in a non-strict read.
    for (const std::string& bad : {""s, "owner"s, "owner\0"s}) {
        EXPECT_THROW(id3parser::readFrameFields(frameOf("POPM", bad), 4, map, false), id3parser::parseError);
    }
}

// Strict is false here on purpose: these bodies cannot be read at all, so leniency does not help.
// A caller of readFrameFields must expect parseError in both modes.
TEST(Id3FrameReaders, MalformedBodiesAreParseErrors) {
    const frame bad[] = {
        frameOf("TIT2", ""s),
        frameOf("TIT2", "\4abc"s),                         // no such encoding
        frameOf("COMM", "\0en"s),                          // shorter than encoding and language
        frameOf("WOAF", ""s),
        frameOf("TPE1", "\0"s + std::string(1025, '\0')),  // more terminators than any frame holds
    };
    for (const frame& f : bad) {
        fieldMap map;
        EXPECT_THROW(id3parser::readFrameFields(f, 4, map, false), id3parser::parseError)
            << id3test::IdText(f.id) << " " << f.body.size();
    }
}

// The POPM body has no 0 byte, which makes its reader throw. framesToFields must contain that
// error within the one frame, so the title before it and the album after it both arrive.
TEST(Id3FramesToFields, DamagedFrameCostsOnlyItsOwnFields) {
    id3parser::tag t;
    t.version = 3;
    t.frames = {frameOf("TIT2", "\0Song"s), frameOf("POPM", "no terminator"s), frameOf("TALB", "\0Album"s),
                frameOf("TCMP", "\0" "0"s)};
    fieldMap map;
    id3parser::framesToFields(t, map);
    // TCMP whatever its text (0 too) and no TPE2: a compilation by various artists.
    EXPECT_EQ(id3test::listOf(map), (fieldList{{"Album", {"Album"}},
                                               {"Album Artist", {"Various Artists"}},
                                               {"Compilation", {"0"}},
                                               {"Title", {"Song"}}}));
    t.frames.push_back(frameOf("TPE2", "\0X"s));
    map.clear();
    id3parser::framesToFields(t, map);
    EXPECT_EQ(map["Album Artist"], std::vector<std::string>{"X"});
    // An empty TCMP string stores no "Compilation", so no album artist either.
    t.frames = {frameOf("TCMP", "\0"s)};
    // The map is emptied between runs so that the final check sees only what this one frame
    // produced.
    map.clear();
    id3parser::framesToFields(t, map);
    EXPECT_TRUE(map.empty());
}
