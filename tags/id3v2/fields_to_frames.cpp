// Named fields to ID3v2.3/2.4 frames, keeping every old frame whose fields did not change.
#include "tags/id3v2/fields_to_frames.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "tags/id3v2/id3_text.h"
#include "tags/id3v2/id3_writer.h"

namespace id3parser {

namespace {

// Turns a map of named values into ID3v2 frames. fieldsToFrames first sets aside the old frames
// whose fields are unchanged and removes those fields from a working copy of the map. The table's
// steps then take the fields they can express, add the frames and erase the fields, and
// writeOtherField turns what is left into link, comment or user text frames. Erasing is the signal
// between the stages: a field that a step leaves in the map still reaches writeOtherField, and one
// that is erased does not.
enum class rule : uint8_t { single, singleUrl, multi, lyrics, genre, date, year23, originalYear23, number, rating };

// The rules lyrics, genre, year23, originalYear23 and rating have their field name and frame id
// fixed in their own functions, so name and id in such a row only document it; the other rules use
// both.
struct writeStep {
    int32_t version;  // 0: both versions
    rule how;
    const char* name;
    uint32_t id;
};

// The order in which fields become frames.
constexpr writeStep writeTable[] = {
    {0, rule::multi, "Style", frameId("TIT1")},
    {0, rule::single, "Title", frameId("TIT2")},
    {0, rule::single, "Subtitle", frameId("TIT3")},
    {0, rule::single, "Set subtitle", frameId("TSST")},
    {0, rule::single, "Album", frameId("TALB")},
    {0, rule::single, "ISRC", frameId("TSRC")},
    {0, rule::single, "Encoded by", frameId("TENC")},
    {0, rule::single, "Copyright", frameId("TCOP")},
    {0, rule::single, "Label", frameId("TPUB")},
    {0, rule::single, "File owner/licensee", frameId("TOWN")},
    {0, rule::single, "Internet radio station name", frameId("TRSN")},
    {0, rule::single, "Internet radio station owner", frameId("TRSO")},
    {0, rule::single, "Encoder Settings", frameId("TSSE")},
    {0, rule::single, "Tempo", frameId("TBPM")},
    {0, rule::single, "Source", frameId("TMED")},
    {0, rule::single, "Initial key", frameId("TKEY")},
    {0, rule::multi, "Title Sort", frameId("TSOT")},
    {0, rule::multi, "Artist Sort", frameId("TSOP")},
    {0, rule::multi, "Album Sort", frameId("TSOA")},
    {0, rule::multi, "Album Artist Sort", frameId("TSO2")},
    {0, rule::multi, "ComposerSort", frameId("TSOC")},
    {0, rule::single, "Length", frameId("TLEN")},
    {0, rule::single, "Language(s)", frameId("TLAN")},
    {0, rule::lyrics, "Lyrics", frameId("USLT")},
    {0, rule::genre, "Genre", frameId("TCON")},
    {0, rule::singleUrl, "Commercial information", frameId("WCOM")},
    {0, rule::singleUrl, "Copyright/Legal infromation", frameId("WCOP")},
    {0, rule::singleUrl, "Official audio file webpage", frameId("WOAF")},
    {0, rule::singleUrl, "Official artist/performer webpage", frameId("WOAR")},
    {0, rule::singleUrl, "Official audio source webpage", frameId("WOAS")},
    {0, rule::singleUrl, "Official internet radio station homepage", frameId("WORS")},
    {0, rule::singleUrl, "Payment", frameId("WPAY")},
    {0, rule::singleUrl, "Official publisher webpage", frameId("WPUB")},
    {0, rule::single, "Compilation", frameId("TCMP")},
    {4, rule::date, "Year", frameId("TDRC")},
    {4, rule::date, "Original release year", frameId("TDOR")},
    {4, rule::multi, "Involved People", frameId("TIPL")},
    {4, rule::multi, "Musician Credits", frameId("TMCL")},
    {3, rule::year23, "Year", frameId("TYER")},
    {3, rule::originalYear23, "Original release year", frameId("TORY")},
    {3, rule::single, "Recording dates", frameId("TRDA")},
    {0, rule::date, "Release date", frameId("TDRL")},
    {0, rule::number, "Track", frameId("TRCK")},
    {0, rule::number, "Disc", frameId("TPOS")},
    {0, rule::multi, "Original artist(s)/performer(s)", frameId("TOPE")},
    {0, rule::multi, "Original album/movie/show title", frameId("TOAL")},
    {0, rule::multi, "Artist", frameId("TPE1")},
    {0, rule::multi, "Album Artist", frameId("TPE2")},
    {0, rule::multi, "Conductor", frameId("TPE3")},
    {0, rule::multi, "Interpreted, remixed, or otherwise modified by", frameId("TPE4")},
    {0, rule::multi, "Composer", frameId("TCOM")},
    {0, rule::multi, "Lyricist/Text writer", frameId("TEXT")},
    {0, rule::rating, "Rating", frameId("POPM")},
};

// An array rather than a pointer, because writePOPM takes its length with sizeof.
constexpr char popmOwner[] = "Windows Media Player 9 Series";

writeContext makeContext(const writeOptions& options, int32_t version) {
    writeContext context;
    context.encoding = options.textEncoding;
    // An option of 3 becomes 1 for v2.3 but stays 3 for v2.4; 2 becomes 1 for both, and 0 stays 0,
    // to be decided frame by frame in encodingFor.
    if (version == 3 && context.encoding != 0) context.encoding = 1;  // no UTF-8 in v2.3
    if (version == 4 && context.encoding == 2) context.encoding = 1;  // UTF-16BE is never written
    context.yearAsIs = options.yearAsIs;
    context.noRating = options.noRating;
    context.version = version;
    return context;
}

// ANSI is the default, but text the ANSI code page cannot hold would leave as '?': a frame with
// such text is written in Unicode instead (UTF-16 with a byte order mark in v2.3, UTF-8 in v2.4).
uint8_t encodingFor(const writeContext& context, std::initializer_list<const std::vector<std::string>*> texts) {
    // A Unicode choice can hold any text, so only ANSI needs the test below.
    if (context.encoding != kEncodingAnsi) return context.encoding;
    for (const std::vector<std::string>* values : texts) {
        for (const std::string& text : *values) {
            const std::string ansi = utf8ToAnsi(text);
            // The round trip shows the loss: a character outside the code page comes back as
            // something else, so the strings differ. One encoding covers all the strings of a
            // frame, so a single such value switches the whole frame.
            if (ansiToUtf8(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size()) != text)
                return context.version == 3 ? kEncodingUtf16 : kEncodingUtf8;
        }
    }
    return kEncodingAnsi;
}

uint8_t encodingFor(const writeContext& context, const std::string& text) {
    const std::vector<std::string> values{text};
    return encodingFor(context, {&values});
}

// The value of name when it is present with exactly one value, else null.
const std::string* singleValue(const fieldMap& map, const char* name) {
    // The result points into the map, so it is valid only until the field is erased; callers erase
    // last or copy the value first.
    const auto it = map.find(name);
    return it != map.end() && it->second.size() == 1 ? &it->second.front() : nullptr;
}

std::string join(const std::vector<std::string>& values, char separator) {
    std::string joined;
    for (const std::string& value : values) {
        // The separator depends on what is already joined, not on the position: "a", "", "b" with
        // '/' gives "a//b", while "", "a" gives just "a".
        if (!joined.empty()) joined += separator;
        joined += value;
    }
    return joined;
}

// v2.4: one string per value.
void setStrings(frame& f, const std::vector<std::string>& values, uint8_t encoding) {
    // setText has to come first, since it alone is given the encoding. An empty list still yields
    // a frame, holding one empty string.
    setText(f, values.empty() ? std::string() : values.front(), encoding);
    for (size_t i = 1; i < values.size(); ++i) appendText(f, values[i]);
}

void appendLatin1(frame& f, const std::string& utf8) {
    // Link text in ID3v2 is Latin-1 whatever encoding the frame's description has, so the bytes go
    // in without an encoding byte.
    const std::string latin1 = utf8ToLatin1(utf8);
    f.body.insert(f.body.end(), latin1.begin(), latin1.end());
}

std::string_view afterPrefix(const std::string& key, size_t prefixLength) {
    // substr throws when the prefix is longer than the key, so callers test the prefix first. The
    // view points into key, which must outlive it. "Comment  abc" gives "abc", and plain "Comment"
    // gives an empty description.
    std::string_view rest = std::string_view(key).substr(prefixLength);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return rest;
}

void fillUserText(frame& f, const std::string& description, const std::vector<std::string>& values, uint8_t encoding) {
    // The description is the frame's first string and the values follow it; readers tell them
    // apart by this order alone.
    setText(f, description, encoding);
    for (const std::string& value : values) appendText(f, value);
}

void writeUserText(tag& t, const std::string& description, const std::vector<std::string>& values, uint8_t encoding) {
    fillUserText(t.addFrame(frameId("TXXX")), description, values, encoding);
}

// Always ANSI and one value: the form every ReplayGain reader understands.
void fillReplayGain(frame& f, const fieldMap::value_type& entry) {
    fillUserText(f, entry.first, {entry.second.empty() ? std::string() : entry.second.front()}, 0);
}

void applyStep(const writeStep& step, fieldMap& map, tag& t, const writeContext& context) {
    switch (step.how) {
        case rule::single: writeTextField(step.name, step.id, map, t, false, context); break;
        case rule::singleUrl: writeTextField(step.name, step.id, map, t, true, context); break;
        case rule::multi: writeMultiTextField(step.name, step.id, map, t, context); break;
        case rule::lyrics: writeLyrics(map, t, context); break;
        case rule::genre: writeGenre(map, t, context); break;
        case rule::date: writeDateFrame(step.name, step.id, map, t); break;
        case rule::year23: writeYear23(map, t, context); break;
        case rule::originalYear23: writeTORY(map, t); break;
        case rule::number: writeNumberPair(step.name, step.id, map, t); break;
        case rule::rating:
            // With noRating set, the field stays in the map and goes on to writeOtherField like
            // any other name.
            if (context.noRating == 0) writePOPM(map, t);
            break;
    }
}

}  // namespace

void writeTextField(const char* name, uint32_t id, fieldMap& map, tag& t, bool isUrl, const writeContext& context) {
    // A field with several values is not cut down to one: it stays in the map, so two titles reach
    // writeOtherField together.
    const std::string* value = singleValue(map, name);
    if (value == nullptr) return;
    frame& f = t.addFrame(id);
    if (isUrl) {
        appendLatin1(f, *value);
    } else {
        setText(f, *value, encodingFor(context, *value));
    }
    // Erased only now, because value points into the map.
    eraseField(map, name);
}

void writeMultiTextField(const char* name, uint32_t id, fieldMap& map, tag& t, const writeContext& context) {
    if (context.version == 3) {
        // In v2.3 a text frame holds one string, so "A" and "B" become "A/B"; v2.4 stores them as
        // two strings.
        writeJoinedTextField(name, id, map, t, context);
        return;
    }
    const auto it = map.find(name);
    if (it == map.end()) return;
    // The strings are read straight from the map entry, so the erase has to follow.
    setStrings(t.addFrame(id), it->second, encodingFor(context, {&it->second}));
    map.erase(it);
}

void writeJoinedTextField(const char* name, uint32_t id, fieldMap& map, tag& t, const writeContext& context) {
    const auto it = map.find(name);
    if (it == map.end()) return;
    const std::string joined = join(it->second, '/');
    setText(t.addFrame(id), joined, encodingFor(context, joined));
    map.erase(it);
}

void writeLyrics(fieldMap& map, tag& t, const writeContext& context) {
    const std::string* value = singleValue(map, "Lyrics");
    if (value == nullptr) return;
    frame& f = t.addFrame(frameId("USLT"));
    // The first string is the empty description, but the encoding is chosen from the lyrics,
    // because it applies to both strings.
    setText(f, std::string(), encodingFor(context, *value));
    appendText(f, *value);
    eraseField(map, "Lyrics");
}

void writeGenre(fieldMap& map, tag& t, const writeContext& context) {
    const auto it = map.find("Genre");
    if (it == map.end()) return;
    // A leading "(" would read as a genre code; the reader turns "((" back into "(".
    std::vector<std::string> values = it->second;
    // Works on a copy and before any joining, so that each value gets its own doubling: "Rock" and
    // "(Live)" become "Rock;((Live)" in v2.3 and two strings in v2.4.
    for (std::string& value : values) {
        if (!value.empty() && value.front() == '(') value.insert(0, 1, '(');
    }
    frame& f = t.addFrame(frameId("TCON"));
    const uint8_t encoding = encodingFor(context, {&values});
    if (context.version == 4) {
        setStrings(f, values, encoding);
    } else {
        setText(f, join(values, ';'), encoding);
    }
    map.erase(it);
}

void writeYear23(fieldMap& map, tag& t, const writeContext& context) {
    const std::string* found = singleValue(map, "Year");
    if (found == nullptr) return;
    // A copy, because the erase below destroys the string that found points to.
    const std::string value = *found;
    // Erased before the forms are tried, so a value that fits none of them does not reach
    // writeOtherField either.
    eraseField(map, "Year");
    std::string year;
    std::string date;
    // With yearAsIs any text goes into TYER whole, and no TDAT is written.
    if (context.yearAsIs != 0 || matchesMask(value, "####")) {
        year = value;
    } else if (matchesMask(value, "####-##-##") || matchesMask(value, "#### ## ##")) {
        year = value.substr(0, 4);
        // TDAT is day then month: "2004-07-15" gives year "2004" and date "1507". Both masks put
        // the digits at the same positions, so one pair of substr calls serves both.
        date = value.substr(8, 2) + value.substr(5, 2);
    } else if (matchesMask(value, "####-##")) {
        year = value.substr(0, 4);
        // Day 00 stands for the missing day: "2004-07" gives "0007".
        date = "00" + value.substr(5, 2);
    } else {
        return;  // no v2.3 form holds it
    }
    setAnsiText(t.addFrame(frameId("TYER")), year);
    if (!date.empty()) setAnsiText(t.addFrame(frameId("TDAT")), date);
}

void writeTORY(fieldMap& map, tag& t) {
    const std::string* value = singleValue(map, "Original release year");
    // TORY holds a bare year only. A longer date stays in the map, so writeOtherField keeps it in
    // full under the field's name.
    if (value == nullptr || !matchesMask(*value, "####")) return;
    setAnsiText(t.addFrame(frameId("TORY")), *value);
    eraseField(map, "Original release year");
}

void writeDateFrame(const char* name, uint32_t id, fieldMap& map, tag& t) {
    const std::string* value = singleValue(map, name);
    // Text that is no date or interval stays in the map for writeOtherField, so the timestamp
    // frame never carries free text.
    if (value == nullptr || !isDateOrInterval(*value)) return;
    setAnsiText(t.addFrame(id), *value);
    eraseField(map, name);
}

void writeNumberPair(const char* name, uint32_t id, fieldMap& map, tag& t) {
    const auto it = map.find(name);
    if (it == map.end()) return;
    // Only the first value is written, and the erase drops the rest; a field with no values gives
    // an empty frame.
    setAnsiText(t.addFrame(id), it->second.empty() ? std::string() : it->second.front());
    map.erase(it);
}

void writePOPM(fieldMap& map, tag& t) {
    const std::string* value = singleValue(map, "Rating");
    if (value == nullptr) return;
    const int32_t rating = parseDecimalSaturating(*value);
    // Keeps the index into ratingTable within 1 to 10. A rating outside that range stays in the
    // map for writeOtherField.
    if (rating < 1 || rating > 10) return;
    frame& f = t.addFrame(frameId("POPM"));
    f.body.assign(popmOwner, popmOwner + sizeof popmOwner);  // with its terminating 0
    // The body is built by hand because POPM has no encoding byte: owner text with its zero, one
    // rating byte, then a four-byte counter.
    f.body.push_back(ratingTable[rating]);
    f.body.insert(f.body.end(), 4, 0);  // play counter
    eraseField(map, "Rating");
}

void writeOtherField(const fieldMap::value_type& entry, tag& t, const writeContext& context) {
    static constexpr std::string_view urlPrefix = "User defined URL link";
    static constexpr std::string_view commentPrefix = "Comment";
    const std::string& key = entry.first;
    const std::vector<std::string>& values = entry.second;
    const std::vector<std::string> keyText{key};
    // The order of the tests matters: a name that begins with a link or comment prefix is taken
    // here, before the ReplayGain and user text branches see it.
    if (ciStartsWith(key, urlPrefix)) {
        const std::string description(afterPrefix(key, urlPrefix.size()));
        for (const std::string& value : values) {
            frame& f = t.addFrame(frameId("WXXX"));
            // The encoding is judged on the description alone, since the link itself is always
            // Latin-1.
            setText(f, description, encodingFor(context, description));
            appendLatin1(f, value);
        }
    } else if (ciStartsWith(key, commentPrefix)) {
        const std::string description(afterPrefix(key, commentPrefix.size()));
        for (const std::string& value : values) {
            // Description and value share the frame's encoding, so both are tested. The key
            // "Comment abc" with two values gives two COMM frames, both described "abc".
            const std::vector<std::string> texts{description, value};
            frame& f = t.addFrame(frameId("COMM"));
            setText(f, description, encodingFor(context, {&texts}));
            appendText(f, value);
        }
    } else if (isReplayGainKey(key)) {
        fillReplayGain(t.addFrame(frameId("TXXX")), entry);
    } else if (context.version == 4) {
        // One v2.4 frame carries the name and all the values.
        writeUserText(t, key, values, encodingFor(context, {&keyText, &values}));
    } else if (!writeSlashListTXXX(entry, t, context)) {
        // v2.3 gets one frame per value, but the encoding is judged over all of them, so the
        // frames of one field agree.
        for (const std::string& value : values) writeUserText(t, key, {value}, encodingFor(context, {&keyText, &values}));
    }
}

bool writeSlashListTXXX(const fieldMap::value_type& entry, tag& t, const writeContext& context) {
    // False means that nothing was written and the caller still has to store the field.
    if (!isSlashListField(entry.first)) return false;
    const std::vector<std::string> texts{entry.first, join(entry.second, '/')};
    writeUserText(t, entry.first, {texts[1]}, encodingFor(context, {&texts}));
    return true;
}

void selectUnchangedFrames(std::vector<frame>& candidates, int32_t version, fieldMap& map, const fieldNames& named) {
    fieldMap old;
    // The old frames go through readFields so that their values can be compared with the map's in
    // the same form.
    readFields(candidates, version, old);
    // A field is unchanged when the caller did not name it and the map holds exactly the values
    // the old frames gave it (or, for a field they gave no value, when the map holds none either).
    // A named field is written anew: what was read of its old frames may be less than they hold
    // (a genre list, a frame kept as stored).
    auto unchanged = [&](const std::string& key) {
        // Tested first, so a named field counts as changed even when its values are equal.
        if (named.count(key) != 0) return false;
        const auto before = old.find(key);
        const auto now = map.find(key);
        // Absent on both sides counts as unchanged, which keeps a frame that has a field name but
        // gave no value.
        if (before == old.end()) return now == map.end();
        return now != map.end() && now->second == before->second;
    };
    std::vector<frame> kept;
    for (frame& f : candidates) {
        const std::string key = frameFieldKey(f);
        // A frame with an empty key belongs to no field and is kept. If the old title was "A" and
        // the map says "B", or has no title, the old frame is dropped; with "A" it stays as
        // stored.
        if (key.empty() || unchanged(key)) kept.push_back(std::move(f));
    }
    // Runs only after all frames are sorted, because unchanged() looks in the map: erasing a field
    // earlier would make a second frame with the same key look changed and lose it.
    for (const auto& entry : old)
        if (unchanged(entry.first)) map.erase(entry.first);
    candidates = std::move(kept);
}

void fieldsToFrames(tag& t, const fieldMap& map, const writeOptions& options, const fieldNames& named) {
    const int32_t versionOnEntry = t.version;
    // Only v2.3 and v2.4 are written: a tag of version 2 becomes 3, while 4 stays 4. The context
    // is made afterwards, so it sees the final version.
    if (t.version != 3 && t.version != 4) {
        t.version = 3;
        convertTo23(t);
    }
    const writeContext context = makeContext(options, t.version);
    // The steps erase what they write, so they work on a copy and the caller's map stays whole.
    fieldMap working = map;
    // Emptying the tag's list lets the steps add new frames without mixing them with old ones not
    // yet judged.
    std::vector<frame> candidates = std::move(t.frames);
    t.frames.clear();
    selectUnchangedFrames(candidates, versionOnEntry, working, named);
    for (const writeStep& step : writeTable) {
        // The version test picks one of the paired rows: "Year" goes to TDRC in v2.4 and to TYER
        // in v2.3.
        if (step.version == 0 || step.version == context.version) applyStep(step, working, t, context);
    }
    // Has to follow the table, or fields with a frame of their own would be written as user text
    // too.
    for (const auto& entry : working) writeOtherField(entry, t, context);
    // The kept frames go behind the new ones, in their old order among themselves.
    for (frame& f : candidates) t.frames.push_back(std::move(f));
}

}  // namespace id3parser
