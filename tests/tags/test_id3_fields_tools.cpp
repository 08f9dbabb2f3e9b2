// ID3v2 fields against mutagen and eyeD3: their tags read into our field names, and rewriting them with the
// fields read keeps every frame byte for byte, is stable, and shows mutagen the same frames.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_dir.h"
#include "tags/id3_field_support.h"
#include "tags/id3v2/fields_to_frames.h"

using namespace id3test;
using id3parser::fieldMap;
using id3parser::frame;
using id3parser::tag;

namespace {

// v2.3 cannot hold UTF-8; new text is written the widest way each version allows.
id3parser::writeOptions optionsFor(int32_t version) { return {uint8_t(version == 4 ? 3 : 1), 0, 0}; }

uint64_t tagSize(const std::vector<uint8_t>& bytes) {
    return 10 + (uint64_t(bytes[6]) << 21 | uint64_t(bytes[7]) << 14 | uint64_t(bytes[8]) << 7 | bytes[9]);
}

// Reads the tag's own fields back into it and renders it into the space the old tag took.
std::vector<uint8_t> rewrite(const std::vector<uint8_t>& bytes) {
    tag t = Parse(bytes);
    const int32_t version = t.version < 3 ? 3 : t.version;
    id3parser::fieldsToFrames(t, fieldsOf(t), optionsFor(version));
    return Render(t, tagSize(bytes), 1024, 1);
}

bool holds(const tag& t, const frame& f) {
    return std::any_of(t.frames.begin(), t.frames.end(),
                       [&](const frame& g) { return g.id == f.id && g.body == f.body; });
}

struct toolCase {
    const char* fixture;
    fieldList fields;
};

// eyeD3 writes the same frames in both versions.
const fieldList eyeD3Fields = {{"Album", {"eyeD3 album"}},
                               {"Artist", {"eyeD3 artist"}},
                               {"Comment desc", {"a comment"}},
                               {"Mood", {"Quiet"}},
                               {"Rating", {"6"}},
                               {"Title", {"eyeD3 title \xE2\x98\x86"}},
                               {"Track", {"03/12"}},
                               {"User defined URL link Home", {"http://example.com/home"}}};

const toolCase toolCases[] = {
    {"mutagen_v23.id3",
     {{"Album", {"Album \xC3\xA9"}},
      {"Album Artist", {"Various Artists"}},
      {"Artist", {"Artist A", "Artist B"}},
      {"Comment Notiz", {"Gr\xC3\xBC\xC3\x9F" "e"}},
      {"Compilation", {"1"}},
      {"Genre", {"Rock"}},
      {"Lyrics", {"la la la"}},
      {"Mood", {"Calm"}},
      {"Official artist/performer webpage", {"http://example.com/artist"}},
      {"Rating", {"8"}},
      {"Title", {"\xC3\x9Cn\xC3\xAF" "code title \xE2\x99\xAA"}},
      {"User defined URL link Shop", {"http://example.com/shop"}},
      {"Year", {"2004"}}}},
    {"mutagen_v24.id3",
     {{"Album", {"UTF-16BE album \xC3\xB6"}},
      {"Album Artist", {"Various Artists"}},
      {"Artist", {"First", "Second", "Third"}},
      {"Comment", {"Tr\xC3\xA8s bien"}},
      {"Compilation", {"1"}},
      {"Composer", {"Composer \xC3\xA9"}},
      {"Genre", {"Rock", "Pop"}},
      {"Lyrics", {"ligne \xE2\x98\xBA"}},
      {"Mood", {"Calm", "Bright"}},
      {"Rating", {"2"}},
      {"replaygain_track_gain", {"-3.20 dB"}},
      {"Title", {"UTF-8 title \xE2\x98\x83"}},
      {"User defined URL link \xC3\x9Cn\xC3\xAF", {"http://example.com/u"}},
      {"Year", {"2004-05-06"}}}},
    {"eyed3_v23.mp3", eyeD3Fields},
    {"eyed3_v24.mp3", eyeD3Fields},
};

TEST(Id3FieldsTools, ToolWrittenTagsReadIntoTheirFields) {
    for (const toolCase& c : toolCases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_EQ(listOf(fieldsOf(Parse(ReadFixture(c.fixture)))), c.fields);
    }
}

TEST(Id3FieldsTools, RewriteKeepsUnchangedFramesAndIsStable) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const toolCase& c : toolCases) {
        SCOPED_TRACE(c.fixture);
        const std::vector<uint8_t> original = ReadFixture(c.fixture);
        const tag before = Parse(original);
        const std::vector<uint8_t> once = rewrite(original);
        const tag after = Parse(once);
        EXPECT_EQ(listOf(fieldsOf(after)), c.fields);
        // Every frame, and only those, in its order and bytes: the synthesised "Album Artist" of a
        // compilation writes no TPE2, ANSI text beyond ASCII and ReplayGain frames stay as they are.
        ASSERT_EQ(after.frames.size(), before.frames.size());
        for (size_t i = 0; i < before.frames.size(); ++i) {
            EXPECT_EQ(after.frames[i].id, before.frames[i].id) << Describe(before.frames[i]);
            EXPECT_EQ(after.frames[i].body, before.frames[i].body) << Describe(before.frames[i]);
        }
        EXPECT_EQ(rewrite(once), once);  // a second rewrite changes nothing

        paths.push_back(dir.File(std::string("rewritten_") + c.fixture));
        WriteWholeFile(paths.back(), std::string(once.begin(), once.end()));
    }
    std::vector<std::string> originals;
    for (const toolCase& c : toolCases) originals.push_back(FixturePath(c.fixture));
    std::vector<std::string> all = paths;
    all.insert(all.end(), originals.begin(), originals.end());
    auto views = MutagenRead(all);
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        const ToolView& ours = views[paths[i]];
        const ToolView& theirs = views[originals[i]];
        ASSERT_TRUE(ours.ok && theirs.ok);
        EXPECT_EQ(ours.version, theirs.version);
        EXPECT_EQ(ours.frames, theirs.frames);
    }
}

// Tags that mutagen never writes: a v2.2 tag becomes v2.3 and keeps every frame under its v2.3 ID;
// unsynchronised v2.3 and v2.4 tags keep every frame.
TEST(Id3FieldsTools, HandBuiltTagsRewriteStably) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"v22_unsync.id3", {"TIT2", "TPE1", "COMM", "TYER", "APIC", "APIC"}},
        {"v23_unsync_exthdr.id3", {"TIT2", "APIC", "PRIV"}},
        {"v24_unsync_footer.id3", {"TIT2", "APIC", "PRIV", "TPE1"}},
    };
    for (const auto& [fixture, keptIds] : cases) {
        SCOPED_TRACE(fixture);
        const std::vector<uint8_t> original = ReadFixture(fixture);
        const tag before = Parse(original);
        const std::vector<uint8_t> once = rewrite(original);
        const tag after = Parse(once);
        EXPECT_GE(after.version, 3);
        EXPECT_EQ(listOf(fieldsOf(after)), listOf(fieldsOf(before)));
        std::vector<std::string> kept;  // frames whose bytes survive
        for (const frame& f : before.frames) {
            if (holds(after, f)) kept.push_back(IdText(f.id));
        }
        EXPECT_EQ(kept, keptIds);
        EXPECT_EQ(rewrite(once), once);
    }
}

// Frames made from fields read back in mutagen exactly as we read them.
TEST(Id3FieldsTools, FramesFromFieldsReadBackInMutagen) {
    const fieldList fields = {
        {"Artist", {"A", "B \xE2\x98\x83"}},
        {"Comment Notes", {"x"}},
        {"Genre", {"(Live)", "Rock"}},
        {"Lyrics", {"la"}},
        {"Mood", {"calm"}},  // mutagen shows several v2.3 TXXX frames of one description as one
        {"Rating", {"7"}},
        {"replaygain_track_gain", {"-1.5 dB"}},
        {"Soloist", {"S", "T"}},
        {"Title", {"Caf\xC3\xA9"}},
        {"Track", {"3/12"}},
        {"Official artist/performer webpage", {"http://a"}},
        {"User defined URL link Shop", {"http://shop"}},
        {"Year", {"1999-07-05"}},
    };
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<tag> tags;
    for (int32_t version : {3, 4}) {
        tag t;
        t.version = version;
        fieldMap map;
        for (const auto& [name, values] : fields) map[name] = values;
        id3parser::fieldsToFrames(t, map, optionsFor(version));
        const std::vector<uint8_t> bytes = Render(t, 0, 0, 1);
        EXPECT_EQ(listOf(fieldsOf(Parse(bytes))), listOf(map));
        paths.push_back(dir.File("v" + std::to_string(version) + ".id3"));
        WriteWholeFile(paths.back(), std::string(bytes.begin(), bytes.end()));
        tags.push_back(t);
    }
    auto views = MutagenRead(paths);
    for (size_t i = 0; i < paths.size(); ++i) {
        const ToolView& v = views[paths[i]];
        ASSERT_TRUE(v.ok) << paths[i];
        EXPECT_EQ(v.version, tags[i].version);
        EXPECT_EQ(v.frames, DescribeAll(tags[i]));
    }
}

}  // namespace
