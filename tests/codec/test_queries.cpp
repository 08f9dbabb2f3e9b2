// Get and Set of the loaded module: result strings, host pointers, commands and trace lines.
#include <gtest/gtest.h>

#include <string>

#include "codec/decoder.h"
#include "support/loaded_module.h"
#include "support/log_file.h"
#include "support/temp_dir.h"

namespace {

// Building a std::u16string from a null pointer is undefined, so null becomes the text <null>, and
// a missing result shows up as a readable mismatch.
std::u16string S(const char16_t* p) { return p ? std::u16string(p) : std::u16string(u"<null>"); }

// What a host leaves in the result pointers before asking.
const char16_t kHostText1[] = u"host 1";
const char16_t kHostText2[] = u"host 2";
const char16_t kHostText3[] = u"host 3";

// The result pointers start at the host texts, not at null, so a test can tell a pointer the
// module left alone from one it set.
QueryParams Query(uint32_t index, uint32_t choice = 0) {
    QueryParams q{};
    q.index = index;
    q.choice = choice;
    q.result1 = kHostText1;
    q.result2 = kHostText2;
    q.result3 = kHostText3;
    return q;
}

// These compare addresses, not text: a result pointer moved to another copy of "host 1" would fail
// here too.
void ExpectHostPointers(const QueryParams& q) {
    EXPECT_EQ(q.result1, kHostText1);
    EXPECT_EQ(q.result2, kHostText2);
    EXPECT_EQ(q.result3, kHostText3);
}

// gtest builds a new fixture for each test, so every test body starts with its own decoder and
// sees no strings from another test's queries.
class ModuleQueries : public ::testing::Test {
protected:
    LoadedModule module;
    void* decoder = nullptr;

    void SetUp() override {
        HostLogContext logsOff{};
        decoder = module.Create(&logsOff);
        // A fatal failure in SetUp makes gtest skip the test body, so the bodies may use the
        // decoder without a null check.
        ASSERT_NE(decoder, nullptr);
    }
    // TearDown runs before the fixture's members are destroyed, so the decoder goes while its
    // module object still exists.
    void TearDown() override { module.Destroy(decoder); }

    int32_t Get(const char16_t* key, QueryParams& q) { return module.Get(decoder, key, &q); }
};

TEST_F(ModuleQueries, AnswersEntriesAtTheTableEdges) {
    struct Case {
        const char16_t* key;
        uint32_t index, choice;
        const char16_t *r1, *r2, *r3;  // null: the host's pointer stays
    };
    // The highest entries here are the last ones answered: "Decodes" 8, "StreamingDecodes" 13 and
    // "Options" 0/5 succeed, while 9, 14 and 0/6 are refused in the next test. "Decoder
    // Description" answers even at index 0xFFFFFFFF, as it has no range to check.
    const Case cases[] = {
        {u"Decodes", 0, 0, u".mp3", u"MPEG-1 Layer 3", nullptr},
        {u"Decodes", 8, 7, u".mpeg", u"MPEG", nullptr},
        {u"StreamingDecodes", 13, 0, u"application/mpg", nullptr, nullptr},
        {u"Decoder Description", 0xFFFFFFFFu, 0xFFFFFFFFu, u"mp3 Decoder", nullptr, nullptr},
        {u"Default Property Elements", 5, 0, u"Audio Quality\rEncoder\rEncoder Settings\rContains", nullptr, nullptr},
        {u"Property Elements", 0, 0,
         u"Audio Quality\rChannel Coupling\rEncoder\rEncoder Settings\rMPEG Technical\rMPEG Version\r"
         u"Sample Count\rGapless\rID Tag\rContains",
         nullptr, nullptr},
        {u"ID Tag Options", 2, 2, u"ID3v2 Version", u"Tagging\\Mp3ID3v2Version", u"v2.21"},
        {u"ID Tag Options", 0, 4, u"Tag Creation", u"Tagging\\Mp3TagDefault", u"ID3v2 & ID3v1"},
        {u"ID Tag Options", 5, 1, u"ID3v2 Use Year/Date Frames", u"Tagging\\Mp3ID3v2WriteStrictYearDate", u"Yes"},
        {u"Options", 1, 0, u"Decode Errors", u"CodecOptions\\Mp3DecodeErrors",
         u"Report as Information, continue to decode"},
        {u"Options", 0, 5, u"Output", u"CodecOptions\\Mp3DecodeTo", u"24 bit (dithered)"},
    };
    for (const Case& c : cases) {
        // The key is narrowed character by character, which is enough because the keys are ASCII.
        SCOPED_TRACE(testing::Message() << std::string(c.key, c.key + std::u16string(c.key).size()) << " "
                                        << c.index << "/" << c.choice);
        QueryParams q = Query(c.index, c.choice);
        ASSERT_EQ(Get(c.key, q), 1);
        EXPECT_EQ(S(q.result1), c.r1);
        // A null r2 or r3 stands for the host's text: "StreamingDecodes" 13 must still show "host
        // 2" and "host 3" after a successful answer.
        EXPECT_EQ(S(q.result2), S(c.r2 ? c.r2 : kHostText2));
        EXPECT_EQ(S(q.result3), S(c.r3 ? c.r3 : kHostText3));
    }
}

TEST_F(ModuleQueries, OutOfRangeAnswersZeroAndKeepsTheHostPointers) {
    struct Case {
        const char16_t* key;
        uint32_t index, choice;
    };
    // The limit on choice depends on the index: "ID Tag Options" answers 2/2 above but refuses 1/2
    // here. 0xFFFFFFFF would be -1 if taken as signed and would slip past a check of the upper
    // bound alone.
    const Case cases[] = {
        {u"Decodes", 9, 0},          {u"Decodes", 0xFFFFFFFFu, 0},
        {u"StreamingDecodes", 14, 0}, {u"StreamingDecodes", 0xFFFFFFFFu, 0},
        {u"ID Tag Options", 6, 0},   {u"ID Tag Options", 0xFFFFFFFFu, 0},
        {u"ID Tag Options", 0, 5},   {u"ID Tag Options", 1, 2},
        {u"ID Tag Options", 0, 0xFFFFFFFFu},
        {u"Options", 2, 0},          {u"Options", 0xFFFFFFFFu, 0},
        {u"Options", 0, 6},          {u"Options", 1, 2},
    };
    for (const Case& c : cases) {
        QueryParams q = Query(c.index, c.choice);
        EXPECT_EQ(Get(c.key, q), 0) << c.index << "/" << c.choice;
        ExpectHostPointers(q);
    }
}

// A failed look-up clears the strings it assigns. These short texts stay in each string's
// inline buffer, so a pointer from an earlier answer shows the string's current text.
TEST_F(ModuleQueries, OutOfRangeClearsTheStringsItAssigns) {
    // This answer's pointers lead to the decoder's own strings, so they serve below as a window on
    // what later failed look-ups do to them.
    QueryParams earlier = Query(3, 1);
    ASSERT_EQ(Get(u"ID Tag Options", earlier), 1);

    // Index 0 exists but choice 5 does not, so name and registry path change to those of entry 0
    // and only the choice text is emptied. The call still answers 0 and hands q no pointers.
    QueryParams q = Query(0, 5);
    EXPECT_EQ(Get(u"ID Tag Options", q), 0);
    EXPECT_EQ(S(earlier.result1), u"Tag Creation");
    EXPECT_EQ(S(earlier.result2), u"Tagging\\Mp3TagDefault");
    EXPECT_EQ(S(earlier.result3), u"");

    QueryParams decodes = Query(1);
    ASSERT_EQ(Get(u"Decodes", decodes), 1);
    // Here the index itself has no entry, so both strings that "Decodes" assigns are emptied.
    q = Query(9);
    EXPECT_EQ(Get(u"Decodes", q), 0);
    EXPECT_EQ(S(decodes.result1), u"");
    EXPECT_EQ(S(decodes.result2), u"");
    EXPECT_EQ(S(earlier.result3), u"");  // not assigned by "Decodes"
}

TEST_F(ModuleQueries, UnknownKeysAndNullRecordsChangeNothing) {
    QueryParams earlier = Query(0, 0);
    ASSERT_EQ(Get(u"Options", earlier), 1);
    // Keys must match exactly: another case, a space at either end, a shortened or a lengthened
    // key are all unknown. "Set Decode Range" is a command, known to Set but not to Get.
    const char16_t* unknown[] = {u"decodes", u"Decodes ", u" Decodes", u"Decode", u"DecodesX", u"", u"OPTIONS",
                                 u"Set Decode Range"};
    for (const char16_t* key : unknown) {
        QueryParams q = Query(0, 0);
        EXPECT_EQ(Get(key, q), 0) << std::string(key, key + std::u16string(key).size());
        ExpectHostPointers(q);
    }
    QueryParams q = Query(0, 0);
    EXPECT_EQ(module.Get(decoder, nullptr, &q), 0);
    ExpectHostPointers(q);
    for (const char16_t* key : {u"Decodes", u"StreamingDecodes", u"Decoder Description", u"ID Tag Options", u"Options"})
        EXPECT_EQ(module.Get(decoder, key, nullptr), 0);
    // Read last, so that an assignment by any call above would show: "Decodes" with a null record,
    // had it stored its answer first, would have left ".mp3" here.
    EXPECT_EQ(S(earlier.result1), u"Output");
    EXPECT_EQ(S(earlier.result2), u"CodecOptions\\Mp3DecodeTo");
    EXPECT_EQ(S(earlier.result3), u"16 bit");
}

// Every known key assigns result1; only "Decodes" and the option tables assign result2.
TEST_F(ModuleQueries, AResult2PointerOutlivesQueriesThatAssignOnlyResult1) {
    QueryParams decodes = Query(0);
    ASSERT_EQ(Get(u"Decodes", decodes), 1);
    const std::u16string answers[] = {u"audio/mp3", u"mp3 Decoder", u"Audio Quality\rEncoder\rEncoder Settings\rContains"};
    const char16_t* keys[] = {u"StreamingDecodes", u"Decoder Description", u"Default Property Elements"};
    for (int i = 0; i < 3; ++i) {
        // Index 4 selects "audio/mp3" among the streaming types; "Default Property Elements" gives
        // the same text here as for index 5 above.
        QueryParams q = Query(4);
        ASSERT_EQ(Get(keys[i], q), 1);
        EXPECT_EQ(S(q.result1), answers[i]);
        // Checked after each query through the pointer from the first one, so the query that
        // overwrote the string would be the one reported.
        EXPECT_EQ(S(decodes.result2), u"MPEG-1 Layer 3");
    }
}

TEST_F(ModuleQueries, CommandsAnswerAsTheirTableSays) {
    const char16_t quality[] = u"Highest Quality";
    struct Case {
        const char16_t* key;
        const char16_t* text;
        int32_t answer;
    };
    // "Decode As" answers 0 even for the text it accepts, so its answer cannot tell success from
    // refusal; the effect is checked through ForceFloat further down.
    const Case cases[] = {
        {u"Set Decode Range", nullptr, 1},
        {u"Decode As", quality, 0},
        {u"Decode As", u"Lowest Quality", 0},
        {u"Decode As", nullptr, 0},
        {u"IDTags", nullptr, 0},  // no path and no blob
        {u"set decode range", nullptr, 0},
        {u"Decodes", nullptr, 0},
        {u"", nullptr, 0},
    };
    for (const Case& c : cases) {
        CommandParams p{};
        p.rangeStart = 500;
        p.rangeEnd = 100;  // a start past the end is taken too
        p.text = c.text;
        EXPECT_EQ(module.Set(decoder, c.key, &p), c.answer) << std::string(c.key, c.key + std::u16string(c.key).size());
    }
    EXPECT_EQ(module.Set(decoder, nullptr, nullptr), 0);
    EXPECT_EQ(module.Set(decoder, u"Set Decode Range", nullptr), 0);
    EXPECT_EQ(module.Set(decoder, u"Decode As", nullptr), 0);
}

TEST(DecoderCommands, DecodeRangeIsCopiedUncheckedAndKeptUntilTheNextRange) {
    // The class is used directly because the test reads the stored range and the float flag
    // through its accessors.
    clDecoder d(nullptr);
    EXPECT_EQ(d.RangeStart(), 0u);
    EXPECT_EQ(d.RangeEnd(), ~uint64_t(0));
    CommandParams p{};
    // The start needs 40 bits, so storing it in 32 would cut it to 0xFFFFFFFF and fail; the end of
    // 7 lies before it, which shows that the order is not checked either.
    p.rangeStart = 0xFFFFFFFFFFull;
    p.rangeEnd = 7;
    EXPECT_EQ(d.Set(u"Set Decode Range", &p), 1);
    EXPECT_EQ(d.RangeStart(), 0xFFFFFFFFFFull);
    EXPECT_EQ(d.RangeEnd(), 7u);
    EXPECT_EQ(d.Set(u"Set Decode Range", nullptr), 0);
    // The start is changed so that a wrongly accepted key would be noticed: RangeStart would then
    // read 1.
    p.rangeStart = 1;
    EXPECT_EQ(d.Set(u"Set Decode RangeX", &p), 0);
    EXPECT_EQ(d.RangeStart(), 0xFFFFFFFFFFull);
    EXPECT_EQ(d.RangeEnd(), 7u);
}

TEST(DecoderCommands, HighestQualitySetsFloatOutputForGood) {
    clDecoder d(nullptr);
    CommandParams p{};
    // Near misses in case or by a trailing space, and other texts, must leave the flag at 0, which
    // is checked before the exact text is sent.
    for (const char16_t* other : {u"highest quality", u"Highest Quality ", u"", u"32 bit"}) {
        p.text = other;
        EXPECT_EQ(d.Set(u"Decode As", &p), 0);
    }
    p.text = nullptr;
    EXPECT_EQ(d.Set(u"Decode As", &p), 0);
    EXPECT_EQ(d.ForceFloat(), 0);
    p.text = u"Highest Quality";
    EXPECT_EQ(d.Set(u"Decode As", &p), 0);
    EXPECT_EQ(d.ForceFloat(), 1);
    // A later request for another format does not take the flag back; it stays 1 for this decoder.
    p.text = u"16 bit";
    EXPECT_EQ(d.Set(u"Decode As", &p), 0);
    EXPECT_EQ(d.ForceFloat(), 1);
}

// Every call writes its key as one trace line, known key or not.
TEST(ModuleTrace, EachGetAndSetTracesItsKey) {
    TempDir dir;
    platform::HANDLE trace = CreateLogFile(dir.File("trace.txt"));
    ASSERT_TRUE(platform::IsValidHandle(trace));
    {
        // The inner block ends the decoder and the module before the trace handle they were given
        // is closed.
        LoadedModule module;
        HostLogContext logs{nullptr, nullptr, trace};
        void* decoder = module.Create(&logs);
        QueryParams q{};
        CommandParams c{};
        module.Get(decoder, u"Decodes", &q);
        module.Get(decoder, u"no such key", &q);
        module.Get(decoder, nullptr, &q);
        module.Get(decoder, u"Options", nullptr);
        module.Set(decoder, u"Set Decode Range", &c);
        module.Set(decoder, u"Zoë", &c);
        module.Destroy(decoder);
    }
    platform::CloseHandle(trace);
    const std::string bytes = ReadWholeFile(dir.File("trace.txt"));
    std::u16string text;
    // Each pair of bytes is one UTF-16 unit, low byte first. The casts matter where char is
    // signed: the ë is stored as EB 00, and EB would otherwise be extended to 0xFFEB.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    // The whole file is compared, so creating and destroying the decoder must add no lines; a null
    // key is traced as an empty one, and a null record does not stop the line.
    EXPECT_EQ(text,
              u"Decodes  [clDecoder::Get]\r\n"
              u"no such key  [clDecoder::Get]\r\n"
              u"  [clDecoder::Get]\r\n"
              u"Options  [clDecoder::Get]\r\n"
              u"Set Decode Range  [clDecoder::Set]\r\n"
              u"Zoë  [clDecoder::Set]\r\n");
}

}  // namespace
