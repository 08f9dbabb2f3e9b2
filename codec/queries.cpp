// clDecoder::Get: the host's capability and option queries, answered from fixed tables.
#include <cstdint>
#include <iterator>

#include "codec/decoder.h"
#include "common/log.h"

namespace {

// Answers string-keyed queries from constant tables. Get binds three of the decoder's own strings
// into a Results, looks the key up in kQueries and calls the handler paired with it; the handler
// copies table text into those strings and points the query record at their data. Lists are read
// one entry per call, by index and, for options, also by choice, and a return of 0 means there is
// no such entry. The pointers handed out refer to the decoder's strings, so a later query that
// reassigns those strings can invalidate them.
struct DecodesRow {
    const char16_t* extension;
    const char16_t* description;
};

constexpr DecodesRow kDecodes[] = {
    {u".mp3", u"MPEG-1 Layer 3"}, {u".mp2", u"MPEG-1 Layer 2"}, {u".m2a", u"MPEG-1 Layer 2"},
    {u".mpga", u"MPEG Audio"},    {u".mpa", u"MPEG Audio"},     {u".mpx", u"MPEG X"},
    {u".mpg", u"MPEG"},           {u".mp1", u"MPEG-1 Layer 1"}, {u".mpeg", u"MPEG"},
};

constexpr const char16_t* kStreamingDecodes[] = {
    u"audio/mp1",  u"application/mp1",  u"audio/mp2",   u"application/mp2",   u"audio/mp3",
    u"application/mp3", u"audio/x-mp3", u"application/x-mp3", u"audio/mpeg", u"application/mpeg",
    u"audio/mpeg3", u"application/mpeg3", u"audio/mpg",  u"application/mpg",
};

struct OptionRow {
    const char16_t* name;
    const char16_t* valuePath;
    // Six is the length of the longest list, that of "Output"; a seventh choice does not compile
    // until this bound grows.
    const char16_t* choices[6];  // unused slots stay null
};

// Positions are what a query selects by, so reordering rows or choices changes the answers: index
// 2 with choice 3 gives "ID3v2 Version" and "v2.4".
constexpr OptionRow kIdTagOptions[] = {
    {u"Tag Creation", u"Tagging\\Mp3TagDefault", {u"Ape2 & ID3v1", u"Ape2", u"ID3v1", u"ID3v2", u"ID3v2 & ID3v1"}},
    {u"ID3v1 Version", u"Tagging\\Mp3ID3v1WriteV10", {u"v1.1", u"v1.0"}},
    {u"ID3v2 Version", u"Tagging\\Mp3ID3v2Version", {u"v2.3", u"v2.2", u"v2.21", u"v2.4"}},
    {u"ID3v2 Text Encoding", u"Tagging\\Mp3ID3v2UnicodeEncode", {u"ANSI", u"Unicode-16", u"Unicode-UTF8"}},
    {u"ID3v2 Allow MM DD with Year", u"Tagging\\Mp3ID3v2AllowFullDate", {u"No", u"Yes"}},
    {u"ID3v2 Use Year/Date Frames", u"Tagging\\Mp3ID3v2WriteStrictYearDate", {u"No", u"Yes"}},
};

constexpr OptionRow kCodecOptions[] = {
    {u"Output",
     u"CodecOptions\\Mp3DecodeTo",
     {u"16 bit", u"24 bit", u"32 bit", u"32 bit IEEE Float", u"16 bit (dithered)", u"24 bit (dithered)"}},
    {u"Decode Errors",
     u"CodecOptions\\Mp3DecodeErrors",
     {u"Report as Information, continue to decode", u"Report as Error"}},
};

// The property names that the host may show, joined by a carriage return.
constexpr const char16_t kPropertyElements[] =
    u"Audio Quality\rChannel Coupling\rEncoder\rEncoder Settings\rMPEG Technical\rMPEG Version\r"
    u"Sample Count\rGapless\rID Tag\rContains";
constexpr const char16_t kDefaultPropertyElements[] = u"Audio Quality\rEncoder\rEncoder Settings\rContains";

// References, because the pointers put in the query record must outlive the handler's call; copies
// held here would die with Get.
struct Results {
    XString& r1;
    XString& r2;
    XString& r3;
};

// Clearing first makes an index past the table show up as empty strings. With nine rows, index 8
// answers ".mpeg" and index 9 returns 0, leaving the record's result pointers as they were.
int32_t AnswerDecodes(Results& out, QueryParams& q) {
    out.r1 = u"";
    out.r2 = u"";
    if (q.index < std::size(kDecodes)) {
        out.r1 = kDecodes[q.index].extension;
        out.r2 = kDecodes[q.index].description;
    }
    if (out.r1.IsEmpty() || out.r2.IsEmpty()) return 0;
    q.result1 = out.r1.Data();
    q.result2 = out.r2.Data();
    return 1;
}

int32_t AnswerStreamingDecodes(Results& out, QueryParams& q) {
    out.r1 = u"";
    if (q.index < std::size(kStreamingDecodes)) out.r1 = kStreamingDecodes[q.index];
    if (out.r1.IsEmpty()) return 0;
    q.result1 = out.r1.Data();
    return 1;
}

// The index is not looked at, so this answer never returns 0 and cannot be enumerated until it
// runs out.
int32_t AnswerFixed(Results& out, QueryParams& q, const char16_t* text) {
    out.r1 = text;
    q.result1 = out.r1.Data();
    return 1;
}

// N is deduced from the table passed in, so the bound on the index follows when rows are added.
template <size_t N>
int32_t AnswerOption(Results& out, QueryParams& q, const OptionRow (&table)[N]) {
    out.r1 = u"";
    out.r2 = u"";
    out.r3 = u"";
    if (q.index < N) {
        const OptionRow& row = table[q.index];
        out.r1 = row.name;
        out.r2 = row.valuePath;
        // The bound is tested before the slot is read. For "Decode Errors", choice 2 meets a null
        // slot and choice 6 lies past the array; both leave r3 empty, and the query returns 0.
        if (q.choice < std::size(row.choices) && row.choices[q.choice]) out.r3 = row.choices[q.choice];
    }
    if (out.r1.IsEmpty() || out.r2.IsEmpty() || out.r3.IsEmpty()) return 0;
    // Pointers are taken only after the last assignment, since assigning to a string may move its
    // buffer.
    q.result1 = out.r1.Data();
    q.result2 = out.r2.Data();
    q.result3 = out.r3.Data();
    return 1;
}

using QueryAnswer = int32_t (*)(Results& out, QueryParams& q);

struct QueryKey {
    const char16_t* key;
    // A plain function pointer; the table's lambdas capture nothing, which is what lets them
    // convert to it.
    QueryAnswer answer;
};

// Compared in this order; the first equal key decides.
constexpr QueryKey kQueries[] = {
    {u"Decodes", AnswerDecodes},
    {u"StreamingDecodes", AnswerStreamingDecodes},
    {u"Decoder Description", [](Results& out, QueryParams& q) { return AnswerFixed(out, q, u"mp3 Decoder"); }},
    {u"Property Elements", [](Results& out, QueryParams& q) { return AnswerFixed(out, q, kPropertyElements); }},
    {u"Default Property Elements",
     [](Results& out, QueryParams& q) { return AnswerFixed(out, q, kDefaultPropertyElements); }},
    {u"ID Tag Options", [](Results& out, QueryParams& q) { return AnswerOption(out, q, kIdTagOptions); }},
    {u"Options", [](Results& out, QueryParams& q) { return AnswerOption(out, q, kCodecOptions); }},
};

}  // namespace

int32_t clDecoder::Get(const char16_t* key, QueryParams* params) {
    // The trace runs before the null check, so it has to replace a null key itself.
    LogTrace(key ? key : u"", &log, "clDecoder::Get", true, nullptr);
    // A null key equals no key; a null record is refused before anything is touched.
    if (!key || !params) return 0;
    // Wrapped in a string so that the comparison below is of text; two raw pointers would compare
    // by address.
    const XString keyText(key);
    Results out{result1, result2, result3};
    for (const QueryKey& query : kQueries)
        if (keyText == query.key) return query.answer(out, *params);
    // An unknown key gives the same 0 as an exhausted list, but leaves the result strings
    // untouched.
    return 0;
}
