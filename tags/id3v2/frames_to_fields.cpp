// ID3v2 frames to named fields: the field map, the tables both directions share, the frame readers.
#include "tags/id3v2/frames_to_fields.h"

#include <climits>

#include "tags/id3v2/id3_text.h"

namespace id3parser {

namespace {

// Genre codes of TCON; not the ID3v1 table (it differs at 40, 81, 84 and 123 and stops at 125).
constexpr const char* genreNames[126] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "Alternative Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka",
    "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk/Rock", "National Folk", "Swing",
    "Fast-Fusion", "Bebob", "Latin", "Revival", "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock",
    "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band", "Chorus",
    "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music", "Sonata",
    "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba",
    "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A capella", "Euro-House", "Dance Hall"};

// The kind picks the reader in readFrameFields. The comment, userText and userUrl kinds build the
// field name from a description inside the frame, so frameFieldKey has to read the body for them;
// for the other kinds the id alone settles the name.
enum class kind : uint8_t { single, multi, url, year, date, genre, comment, lyrics, rating, userText, userUrl };

// Which version class a frame is an error in when read strictly.
enum class strictRule : uint8_t { none, below4, only4 };

// One row ties a frame id to its field, its reader and its strict version check.
struct frameRule {
    uint32_t id;
    // Null for TXXX, where the description is the whole name; for WXXX this is a prefix that the
    // description is appended to.
    const char* field;
    kind how;
    // Consulted in strict reading alone; normal reading accepts a TYER in version 4 or a TDRC in
    // version 3.
    strictRule strict;
};

// Several ids may feed one field: TDRC, TYER and TDAT all give "Year", TDOR and TORY both give
// "Original release year". The names are the map keys that callers use, so changing a string here
// renames the field for them.
constexpr frameRule frameTable[] = {
    {frameId("TIT1"), "Style", kind::multi, strictRule::none},
    {frameId("TIT2"), "Title", kind::single, strictRule::none},
    {frameId("TIT3"), "Subtitle", kind::single, strictRule::none},
    {frameId("TSST"), "Set subtitle", kind::single, strictRule::none},
    {frameId("TALB"), "Album", kind::single, strictRule::none},
    {frameId("TSRC"), "ISRC", kind::single, strictRule::none},
    {frameId("TENC"), "Encoded by", kind::single, strictRule::none},
    {frameId("TCOP"), "Copyright", kind::single, strictRule::none},
    {frameId("TPUB"), "Label", kind::single, strictRule::none},
    {frameId("TOWN"), "File owner/licensee", kind::single, strictRule::none},
    {frameId("TRSN"), "Internet radio station name", kind::single, strictRule::none},
    {frameId("TRSO"), "Internet radio station owner", kind::single, strictRule::none},
    {frameId("TSSE"), "Encoder Settings", kind::single, strictRule::none},
    {frameId("TBPM"), "Tempo", kind::single, strictRule::none},
    {frameId("TMED"), "Source", kind::single, strictRule::none},
    {frameId("TKEY"), "Initial key", kind::single, strictRule::none},
    {frameId("TSOT"), "Title Sort", kind::multi, strictRule::none},
    {frameId("TSOP"), "Artist Sort", kind::multi, strictRule::none},
    {frameId("TSOA"), "Album Sort", kind::multi, strictRule::none},
    {frameId("TSO2"), "Album Artist Sort", kind::multi, strictRule::none},
    {frameId("TSOC"), "ComposerSort", kind::multi, strictRule::none},
    {frameId("TLEN"), "Length", kind::single, strictRule::none},
    {frameId("TLAN"), "Language(s)", kind::single, strictRule::none},
    {frameId("TCMP"), "Compilation", kind::single, strictRule::none},
    {frameId("TRCK"), "Track", kind::single, strictRule::none},
    {frameId("TPOS"), "Disc", kind::single, strictRule::none},
    {frameId("TDRL"), "Release date", kind::single, strictRule::none},
    {frameId("TDRC"), "Year", kind::single, strictRule::below4},
    {frameId("TDOR"), "Original release year", kind::single, strictRule::below4},
    {frameId("TORY"), "Original release year", kind::single, strictRule::only4},
    {frameId("TRDA"), "Recording dates", kind::single, strictRule::only4},
    {frameId("TIPL"), "Involved People", kind::single, strictRule::below4},
    {frameId("TMCL"), "Musician Credits", kind::single, strictRule::below4},
    {frameId("TOPE"), "Original artist(s)/performer(s)", kind::multi, strictRule::none},
    {frameId("TOAL"), "Original album/movie/show title", kind::multi, strictRule::none},
    {frameId("TPE1"), "Artist", kind::multi, strictRule::none},
    {frameId("TPE2"), "Album Artist", kind::multi, strictRule::none},
    {frameId("TPE3"), "Conductor", kind::multi, strictRule::none},
    {frameId("TPE4"), "Interpreted, remixed, or otherwise modified by", kind::multi, strictRule::none},
    {frameId("TCOM"), "Composer", kind::multi, strictRule::none},
    {frameId("TEXT"), "Lyricist/Text writer", kind::multi, strictRule::none},
    {frameId("WCOM"), "Commercial information", kind::url, strictRule::none},
    {frameId("WCOP"), "Copyright/Legal infromation", kind::url, strictRule::none},
    {frameId("WOAF"), "Official audio file webpage", kind::url, strictRule::none},
    {frameId("WOAR"), "Official artist/performer webpage", kind::url, strictRule::none},
    {frameId("WOAS"), "Official audio source webpage", kind::url, strictRule::none},
    {frameId("WORS"), "Official internet radio station homepage", kind::url, strictRule::none},
    {frameId("WPAY"), "Payment", kind::url, strictRule::none},
    {frameId("WPUB"), "Official publisher webpage", kind::url, strictRule::none},
    {frameId("TYER"), "Year", kind::year, strictRule::only4},
    {frameId("TDAT"), "Year", kind::date, strictRule::only4},
    {frameId("TCON"), "Genre", kind::genre, strictRule::none},
    {frameId("COMM"), "Comment", kind::comment, strictRule::none},
    {frameId("USLT"), "Lyrics", kind::lyrics, strictRule::none},
    {frameId("POPM"), "Rating", kind::rating, strictRule::none},
    {frameId("TXXX"), nullptr, kind::userText, strictRule::none},
    {frameId("WXXX"), "User defined URL link", kind::userUrl, strictRule::none},
};

// A linear search that returns a pointer into the static table, or null for an id without a row.
// Both readFrameFields and frameFieldKey take null as "gives no field".
const frameRule* findRule(uint32_t id) {
    for (const frameRule& rule : frameTable) {
        if (rule.id == id) return &rule;
    }
    return nullptr;
}

// Folds ASCII letters alone, so 'A' (0x41) becomes 0x61 while UTF-8 bytes keep their value. The
// result is signed: 0xC3 becomes -61 and sorts before ASCII and even before the end of a string,
// which counts as 0.
int8_t foldedByte(char c) {
    const auto b = static_cast<uint8_t>(c);
    return static_cast<int8_t>(b >= 'A' && b <= 'Z' ? b + 0x20 : b);
}

// Keys end at their first 0 byte.
std::string_view terminated(std::string_view s) {
    const size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// A plain range test, independent of the locale and well defined for negative char values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Tests the shape, not the range: "0000" and "9999" both pass, for a year as well as for a TDAT
// text.
bool isFourDigits(std::string_view s) { return matchesMask(s, "####"); }

// Loops hand in one cursor and ask for rising indexes, so that it carries the position from string
// to string. The text starts empty and stays so if getString writes nothing.
std::string stringAt(const frame& f, bool strict, uint64_t index, stringCursor& cursor) {
    std::string out;
    getString(f, strict, out, index, cursor);
    return out;
}

// For single reads: each call starts with a fresh cursor, so the order of indexes does not matter.
std::string stringAt(const frame& f, bool strict, uint64_t index) {
    stringCursor cursor;
    return stringAt(f, strict, index, cursor);
}

// The first value of "Year", made present, for the readers that rewrite it in place.
std::string& firstYearValue(fieldMap& map) {
    // The empty value added here matches no year mask, so readTYER replaces it and readTDAT falls
    // back to year "0000". Both overwrite it at once through the returned reference, which must
    // not be kept across changes to the list.
    std::vector<std::string>& values = fieldValues(map, "Year");
    if (values.empty()) values.emplace_back();
    return values.front();
}

// A year or date text that is not four digits: strict reading refuses it, normal reading keeps it
// only when no "Year" is there yet.
void keepOddYear(bool strict, const std::string& s, fieldMap& map) {
    // Thrown before fieldValues is called, because that call would create the "Year" entry.
    if (strict) throw parseError();
    std::vector<std::string>& values = fieldValues(map, "Year");
    if (values.empty()) values.push_back(s);
}

// Strict reading of a version below 4: a T frame holds exactly one string, TXXX two.
void checkStringCount(const frame& f) {
    // The first letter of the id sits in its top byte, so the shift singles out the T frames;
    // COMM, USLT and the W frames pass with any count.
    if ((f.id >> 24) != 'T') return;
    const uint64_t expected = f.id == frameId("TXXX") ? 2 : 1;
    if (stringCount(f) != expected) throw parseError();
}

// Version 3 with below4 throws, as for TDRC; version 4 with only4 throws, as for TYER. The other
// combinations of versions 3 and 4 pass.
void checkVersionRule(strictRule rule, int32_t version) {
    if ((rule == strictRule::below4 && version < 4) || (rule == strictRule::only4 && version == 4)) {
        throw parseError();
    }
}

}  // namespace

// A strict order over folded bytes in which the shorter text is padded with 0. "artist" against
// "Artists" is equal for six bytes, then 0 < 's' makes the first one less.
bool ciLess(std::string_view a, std::string_view b) {
    a = terminated(a);
    b = terminated(b);
    for (size_t i = 0;; ++i) {
        const int8_t ca = i < a.size() ? foldedByte(a[i]) : 0;
        const int8_t cb = i < b.size() ? foldedByte(b[i]) : 0;
        if (ca != cb) return ca < cb;
        // Both texts ended together, so they are equal, and a strict order must answer false for
        // equal keys.
        if (ca == 0) return false;
    }
}

// Built on ciLess so that equality here cannot drift from the order used for field names.
bool ciEqual(std::string_view a, std::string_view b) { return !ciLess(a, b) && !ciLess(b, a); }

// The length test keeps a shorter text from matching; an empty prefix matches any text.
bool ciStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ciEqual(text.substr(0, prefix.size()), prefix);
}

// An empty value does not even create the field, so hasField stays false. Repeated values are
// kept, in the order they arrive.
void addFieldValue(fieldMap& map, const std::string& name, const std::string& value) {
    if (!value.empty()) map[name].push_back(value);
}

// Replaces the whole list by one value and, unlike addFieldValue, stores an empty one too.
void setFieldValue(fieldMap& map, const std::string& name, const std::string& value) {
    map[name].assign(1, value);
}

// Creates the field with an empty list if it is missing, so a caller that adds nothing leaves an
// entry that hasField reports.
std::vector<std::string>& fieldValues(fieldMap& map, const std::string& name) { return map[name]; }

// Tests for the key, not for values: a field with an empty list counts as present.
bool hasField(const fieldMap& map, const std::string& name) { return map.count(name) != 0; }

void eraseField(fieldMap& map, const std::string& name) { map.erase(name); }

// '#' stands for one digit, any other mask character for itself, and the lengths must agree.
// "2004-05-06" fits "####-##-##", and so does "2004-99-99", since ranges are not checked.
bool matchesMask(std::string_view text, std::string_view mask) {
    if (text.size() != mask.size()) return false;
    for (size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '#' ? !isDigit(text[i]) : text[i] != mask[i]) return false;
    }
    return true;
}

bool isDateString(std::string_view text) {
    for (std::string_view mask : dateMasks) {
        if (matchesMask(text, mask)) return true;
    }
    return false;
}

// Splits at the first slash. Both halves must fit a date mask, though not necessarily the same
// one, and it is not checked that the first date is the earlier.
bool isDateOrInterval(std::string_view text) {
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos) return isDateString(text);
    return isDateString(text.substr(0, slash)) && isDateString(text.substr(slash + 1));
}

bool isSlashListField(std::string_view name) {
    std::string_view rest = slashListNames;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        // For the last name semi is npos, and substr then takes all that is left.
        if (ciEqual(name, rest.substr(0, semi))) return true;
        // The npos case needs its own branch: npos + 1 wraps to 0, so rest would never shrink and
        // the loop would not end.
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    }
    return false;
}

// Ignores case. Names that match are kept away from stripIndexSuffix in both readTXXX and
// frameFieldKey.
bool isReplayGainKey(std::string_view name) {
    for (std::string_view key : replayGainKeys) {
        if (ciEqual(name, key)) return true;
    }
    return false;
}

// Removes one trailing "[digits]" and tells whether it did. "Mood[12]" becomes "Mood", "A[1][2]"
// becomes "A[1]", and "[1]" becomes empty, which the caller has to handle.
bool stripIndexSuffix(std::string& text) {
    if (text.size() < 3 || text.back() != ']') return false;
    size_t open = text.size() - 1;
    while (open > 0 && isDigit(text[open - 1])) --open;
    // open is now at the first digit. Without digits, as in "Mood[]", it never moved; at 0, as in
    // "12]", there is no character before it to look at, so that test must precede the index.
    if (open == text.size() - 1 || open == 0 || text[open - 1] != '[') return false;
    text.erase(open - 1);
    return true;
}

// Skips leading white space, takes an optional sign and stops at the first non-digit, so "17)"
// gives 17 and a text without digits gives 0.
int32_t parseDecimalSaturating(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Capping at 2147483648 in each round keeps the 64-bit value from overflowing, however
        // many digits follow. The cap is one above INT32_MAX because its negative is still a valid
        // int32_t.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value);
}

std::string frameFirstString(const frame& f, bool strict) { return stringAt(f, strict, 0); }

// Strings after the first are ignored and an empty first one gives no field. A second frame with
// the same id adds another value.
void readTextField(bool strict, const frame& f, fieldMap& map, const std::string& name) {
    addFieldValue(map, name, frameFirstString(f, strict));
}

void readUrlField(const frame& f, fieldMap& map, const std::string& name) {
    // Thrown in normal reading too; readFields catches it and goes on to the next frame.
    if (f.body.empty()) throw parseError();
    addFieldValue(map, name, latin1ToUtf8(f.body.data(), f.body.size()));
}

// A lone string below version 4 is a slash list, so "A/B" gives two values. In version 4 the
// strings themselves are the values and "A/B" stays whole.
void readMultiTextField(bool strict, const frame& f, fieldMap& map, const std::string& name, int32_t version) {
    const uint64_t n = stringCount(f);
    if (n == 1 && version < 4) {
        addSplitValues(name, frameFirstString(f, strict), map);
        return;
    }
    // Reached below version 4 with no string or with several. Normal reading goes on and takes
    // each string as a value, without splitting it.
    if (strict && version < 4) throw parseError();
    stringCursor cursor;
    for (uint64_t i = 0; i < n; ++i) addFieldValue(map, name, stringAt(f, strict, i, cursor));
}

// Empty parts are dropped by addFieldValue, so "A//B/" gives "A" and "B". Spaces around a slash
// are kept.
void addSplitValues(const std::string& name, std::string_view text, fieldMap& map) {
    for (;;) {
        const size_t slash = text.find('/');
        addFieldValue(map, name, std::string(text.substr(0, slash)));
        // Must come before remove_prefix: npos + 1 wraps to 0, nothing would be removed and the
        // last part would be added forever.
        if (slash == std::string_view::npos) return;
        text.remove_prefix(slash + 1);
    }
}

// TYER and TDAT may come in either order, each completing what the other left in the first "Year"
// value.
void readTYER(bool strict, const frame& f, fieldMap& map) {
    const std::string s = frameFirstString(f, strict);
    if (!isFourDigits(s)) {
        keepOddYear(strict, s, map);
        return;
    }
    std::string& first = firstYearValue(map);
    // A full date stems from an earlier TDAT or date frame and keeps its month and day:
    // "0000-05-06" with TYER "2004" becomes "2004-05-06".
    if (matchesMask(first, "####-##-##")) {
        first.replace(0, 4, s);
    } else {
        first = s;
    }
}

// The four digits are day then month, while the field is written year first. With "Year" at
// "2004", a TDAT of "0605" gives "2004-05-06".
void readTDAT(bool strict, const frame& f, fieldMap& map) {
    const std::string s = frameFirstString(f, strict);
    if (!isFourDigits(s)) {
        keepOddYear(strict, s, map);
        return;
    }
    std::string& first = firstYearValue(map);
    // Stands in until a later TYER supplies the year; also used when the present value is neither
    // four digits nor a full date.
    std::string year = "0000";
    if (isFourDigits(first)) {
        year = first;
    } else if (matchesMask(first, "####-##-##")) {
        year = first.substr(0, 4);
    }
    std::string result = year + "-" + s.substr(2, 2);
    // Day "00" is left out: "0005" after year "2004" gives "2004-05".
    if (s.compare(0, 2, "00") != 0) result += "-" + s.substr(0, 2);
    first = result;
}

// A description becomes part of the field name: "note" gives the field "Comment note".
// frameFieldKey builds the same name, so the two must change together.
void readCOMM(bool strict, const frame& f, fieldMap& map) {
    const std::string description = stringAt(f, strict, 0);
    const std::string text = stringAt(f, strict, 1);
    addFieldValue(map, description.empty() ? "Comment" : "Comment " + description, text);
}

// String 0, the description, is passed over, so lyrics frames with different descriptions all add
// to one field.
void readUSLT(bool strict, const frame& f, fieldMap& map) { addFieldValue(map, "Lyrics", stringAt(f, strict, 1)); }

void readTCON(bool strict, const frame& f, fieldMap& map, int32_t version) {
    const uint64_t n = stringCount(f);
    stringCursor cursor;
    for (uint64_t i = 0; i < n; ++i) readGenreString(stringAt(f, strict, i, cursor), map, version);
}

// Below version 4, "(17); Pop" gives "Rock" and "Pop". From version 4 on, the text is one genre
// and a ';' in it is kept.
void readGenreString(std::string_view text, fieldMap& map, int32_t version) {
    std::string out;
    auto addToken = [&](std::string_view token) {
        if (genreFromCode(token, out)) addFieldValue(map, "Genre", out);
    };
    if (version >= 4) {
        addToken(text);
        return;
    }
    // Below 4 the genres of one string are separated by ';'.
    size_t pos = 0;
    for (;;) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        const size_t semi = text.find(';', pos);
        if (semi == std::string_view::npos) {
            // The last genre runs to the end of the text; unlike those before a ';', it keeps its
            // trailing spaces.
            addToken(text.substr(pos));
            return;
        }
        size_t end = semi;
        while (end > pos && text[end - 1] == ' ') --end;
        addToken(text.substr(pos, end - pos));
        pos = semi + 1;
    }
}

// Text without a leading '(' passes unchanged, even a bare "17", while "(17)" becomes "Rock".
// False means no genre: an empty token, a code outside the table or an unknown form in
// parentheses.
bool genreFromCode(std::string_view token, std::string& out) {
    out.clear();
    if (token.empty() || token[0] != '(') {
        out = token;
    } else if (token.size() > 1 && isDigit(token[1])) {
        // The digit test above rules out a sign, so the code cannot be negative, and saturation
        // keeps a huge number from wrapping into the table's range. Text after the digits is
        // ignored: "(4)Euro" gives "Disco".
        const int32_t code = parseDecimalSaturating(token.substr(1));
        if (code < 126) out = genreNames[code];
    } else if (token == "(RX)") {
        out = "Remix";
    } else if (token == "(CR)") {
        out = "Cover";
    } else if (token.size() > 1 && token[1] == '(') {
        // A doubled parenthesis stands for a literal one: "((Live)" gives "(Live)".
        out = token.substr(1);
    }
    return !out.empty();
}

// Serves TXXX with a null prefix and WXXX with its field name as prefix. String 0 is the
// description, the value follows.
void readTXXX(bool strict, const frame& f, fieldMap& map, const char* prefix, bool isUrl, int32_t version) {
    const uint64_t n = stringCount(f);
    if (n < 2) {
        if (strict) throw parseError();
        return;
    }
    stringCursor cursor;
    const std::string description = stringAt(f, strict, 0, cursor);
    std::string name = description;
    if (prefix != nullptr) name = description.empty() ? prefix : std::string(prefix) + " " + description;
    // Happens for a TXXX without description; with a prefix the name is never empty.
    if (name.empty()) return;
    // Handled before the index suffix is stripped, so a WXXX description ending in "[1]" keeps it,
    // as in frameFieldKey.
    if (isUrl) {
        std::string url;
        urlAfterDescription(f, url);
        addFieldValue(map, name, url);
        return;
    }
    // Tested on the full name before any suffix is removed. Such a field takes just string 1, and
    // a value without a digit is dropped, or refused in strict reading.
    if (isReplayGainKey(name)) {
        const std::string value = stringAt(f, strict, 1, cursor);
        if (value.find_first_of("0123456789") != std::string::npos) {
            addFieldValue(map, name, value);
        } else if (strict) {
            throw parseError();
        }
        return;
    }
    // Numbered descriptions (Mood[1], Mood[2]) join one field; "[1]" alone names nothing.
    stripIndexSuffix(name);
    if (name.empty()) return;
    // Splitting is limited to the listed names, since in other user fields a slash may be plain
    // text. With more than one value string, the strings already separate the values.
    if (version < 4 && n == 2 && isSlashListField(name)) {
        addSplitValues(name, stringAt(f, strict, 1, cursor), map);
        return;
    }
    for (uint64_t i = 1; i < n; ++i) addFieldValue(map, name, stringAt(f, strict, i, cursor));
}

// The body starts with a text ended by a 0 byte, and the rating byte follows it.
void readPOPM(const frame& f, fieldMap& map) {
    const std::vector<uint8_t>& body = f.body;
    size_t nul = 0;
    while (nul < body.size() && body[nul] != 0) ++nul;
    // Covers both a missing 0 byte, where nul equals the size, and a 0 byte with nothing after it.
    if (nul + 1 >= body.size()) throw parseError();
    const uint8_t b = body[nul + 1];
    // A rating byte of 0 gives no field and leaves an earlier "Rating" in place.
    if (b == 0) return;
    // Finds the first entry that is not below the byte. The loop has no bound of its own, so the
    // table must hold an entry of at least 255.
    size_t r = 0;
    while (b > ratingTable[r]) ++r;
    // Set, not added: with several POPM frames the last non-zero rating wins.
    setFieldValue(map, "Rating", std::to_string(r));
}

void readFrameFields(const frame& f, int32_t version, fieldMap& map, bool strict) {
    // Runs before the lookup, so strict reading also refuses T frames that have no row in the
    // table when their count is wrong.
    if (strict && version < 4) checkStringCount(f);
    const frameRule* rule = findRule(f.id);
    if (rule == nullptr) return;
    if (strict) checkVersionRule(rule->strict, version);
    switch (rule->how) {
        case kind::single: readTextField(strict, f, map, rule->field); break;
        case kind::multi: readMultiTextField(strict, f, map, rule->field, version); break;
        case kind::url: readUrlField(f, map, rule->field); break;
        case kind::year: readTYER(strict, f, map); break;
        case kind::date: readTDAT(strict, f, map); break;
        case kind::genre: readTCON(strict, f, map, version); break;
        case kind::comment: readCOMM(strict, f, map); break;
        case kind::lyrics: readUSLT(strict, f, map); break;
        case kind::rating: readPOPM(f, map); break;
        case kind::userText: readTXXX(strict, f, map, nullptr, false, version); break;
        case kind::userUrl: readTXXX(strict, f, map, rule->field, true, version); break;
    }
}

void framesToFields(const tag& t, fieldMap& map) { readFields(t.frames, t.version, map); }

// Adds to the map without clearing it, so frame order decides the order of values. Opaque frames
// give no fields.
void readFields(const std::vector<frame>& frames, int32_t version, fieldMap& map) {
    for (const frame& f : frames) {
        if (f.opaque) continue;
        try {
            readFrameFields(f, version, map, false);
        } catch (const parseError&) {
            // What the frame added before the error stays; the next frame is read.
        }
    }
    // Has to wait until all frames are read, as a TPE2 may come after the TCMP.
    if (hasField(map, "Compilation") && !hasField(map, "Album Artist")) {
        setFieldValue(map, "Album Artist", "Various Artists");
    }
}

// Gives the field a frame belongs to without reading its value, by the naming rules of the
// readers. The result is empty for an id without a row, a description that cannot be read or a
// TXXX without one.
std::string frameFieldKey(const frame& f) {
    const frameRule* rule = findRule(f.id);
    if (rule == nullptr) return {};
    const bool described = rule->how == kind::comment || rule->how == kind::userText || rule->how == kind::userUrl;
    // Comes before the opaque test because the name needs nothing from the body.
    if (!described) return rule->field;
    if (f.opaque) return {};
    try {
        const std::string description = stringAt(f, false, 0);
        if (rule->how == kind::comment) return description.empty() ? "Comment" : "Comment " + description;
        if (rule->how == kind::userUrl)
            return description.empty() ? rule->field : std::string(rule->field) + " " + description;
        std::string name = description;
        // Same exception as in readTXXX: "Mood[1]" and "Mood[2]" both belong to "Mood", while a
        // replay gain key stays whole.
        if (!isReplayGainKey(name)) stripIndexSuffix(name);
        return name;
    } catch (const parseError&) {
        return {};
    }
}

}  // namespace id3parser
