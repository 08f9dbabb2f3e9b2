// XString positions, edits, growth, user values and conversions.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/xstring.h"

namespace {

// Runs XString through small tables and single cases and compares the text it holds with literals.
// Text copies Length() units from Data(), so units behind an inner NUL would show in a comparison
// too. Positions count from 1 and a search gives 0 for "not found", while Count includes the
// terminator: the empty string has count 1 and "abab" has 5. The tests share no state: each builds
// its own strings, edits them and reads back text, capacity or user value.
std::u16string Text(const XString& s) { return std::u16string(s.Data(), size_t(s.Length())); }

TEST(XString, EmptyString) {
    XString s;
    EXPECT_EQ(s.Count(), 1);
    EXPECT_EQ(s.Capacity(), 128);
    EXPECT_EQ(s.GetAt(1), 0);
    EXPECT_EQ(Text(s.Mid(1, 1)), u"");
    EXPECT_EQ(s.Find(u'a', 1), 0);
    EXPECT_TRUE(s == u"");
    EXPECT_FALSE(s == nullptr);
    EXPECT_EQ(Text(XString(static_cast<const char16_t*>(nullptr))), u"");
}

TEST(XString, PositionsAndSearch) {
    XString abc(u"abc");
    // AutoLength as a position reads the last character. Positions 0 and 4, just outside the text
    // on either side, read as 0.
    EXPECT_EQ(abc.GetAt(AutoLength), u'c');
    EXPECT_EQ(abc.GetAt(4), 0);
    EXPECT_EQ(abc.GetAt(0), 0);
    XString abcb(u"abcb");
    EXPECT_EQ(abcb.Find(u'b', 1), 2);
    // The start position itself is searched. From 3 the second b is found at 4; from 5, one past
    // the end, nothing is left to find.
    EXPECT_EQ(abcb.Find(u'b', 3), 4);
    EXPECT_EQ(abcb.Find(u'b', 5), 0);
    EXPECT_FALSE(abc == u"ab");
    EXPECT_FALSE(abc == u"abcd");
}

// A string may hold a NUL before its count ends (text written through Data()); the
// comparison ends at the first terminator and reads nothing past the other text's NUL.
TEST(XString, ComparisonEndsAtTheFirstTerminator) {
    XString s(u"ab");
    s.Data()[1] = 0;  // count stays 3
    const char16_t followedByX[] = {u'a', 0, u'x'};
    EXPECT_TRUE(s == followedByX);
    std::unique_ptr<char16_t[]> exact(new char16_t[2]{u'a', 0});  // heap: a read past it is caught
    EXPECT_TRUE(s == exact.get());
    EXPECT_FALSE(s == u"ab");
    EXPECT_FALSE(s == u"");
}

TEST(XString, DeleteInsertMid) {
    // Both ends are included, so 2..3 takes b and c out of "abcd". An end past the text is cut
    // back to it, while a start of 0, a start past the text or a reversed range changes nothing.
    struct {
        int from, to;
        const char16_t* result;
    } deletes[] = {{2, 3, u"ad"}, {2, 10, u"a"}, {5, 6, u"abcd"}, {0, 2, u"abcd"}, {3, 2, u"abcd"}};
    for (const auto& d : deletes) {
        XString s(u"abcd");
        s.Delete(d.from, d.to);
        EXPECT_EQ(Text(s), d.result) << d.from << ".." << d.to;
    }
    // The new text goes in front of the given position. In "abc" position 4 is the terminator's
    // place, so it appends; 0 and 5 are out of range and leave the string as it was.
    struct {
        int position;
        const char16_t* result;
    } inserts[] = {{1, u"XYabc"}, {4, u"abcXY"}, {5, u"abc"}, {0, u"abc"}, {2, u"aXYbc"}};
    for (const auto& i : inserts) {
        XString s(u"abc");
        s.Insert(u"XY", i.position);
        EXPECT_EQ(Text(s), i.result) << i.position;
    }
    XString abcd(u"abcd");
    EXPECT_EQ(Text(abcd.Mid(2, 100)), u"bcd");
    EXPECT_EQ(Text(abcd.Right(10)), u"abcd");
    EXPECT_EQ(Text(abcd.Right(2)), u"cd");
    EXPECT_EQ(Text(abcd.Left(0)), u"");
    EXPECT_EQ(Text(abcd.MidToEnd(3)), u"cd");
    // The second argument is an end position, not a count: taken as a count, 3 and 2 would give
    // "cd".
    EXPECT_EQ(Text(abcd.Mid(3, 2)), u"");
}

TEST(XString, SelfReferencingEdits) {
    XString s(u"ab");
    s += s;
    EXPECT_EQ(Text(s), u"abab");
    EXPECT_EQ(s.Count(), 5);
    // Text that points into the string itself while it has to grow.
    XString big(std::u16string(120, u'x').c_str());
    // The result needs 120 + 120 + 1 = 241 units and the string starts with 128, so the source
    // lies in storage about to be replaced and has to be copied before that storage goes.
    big += big.Data();
    EXPECT_EQ(Text(big), std::u16string(240, u'x'));
    big.Cat(big.Data());
    EXPECT_EQ(Text(big), std::u16string(480, u'x'));
    XString ins(u"abc");
    // Source and target overlap without any growth. A plain forward copy after moving "bc" up
    // would read units it had just written and give "aaaabc".
    ins.Insert(ins.Data(), 2);
    EXPECT_EQ(Text(ins), u"aabcbc");
    XString assign(u"hello");
    assign = assign.Data();
    EXPECT_EQ(Text(assign), u"hello");
}

TEST(XString, SetLengthAndTrim) {
    XString s(u"ab");
    s.SetLength(5);
    EXPECT_EQ(Text(s), u"ab   ");
    s.SetLength(1);
    EXPECT_EQ(Text(s), u"a");
    // Only spaces are trimmed. The tab ends the trimming on each side and stays in the text.
    XString t(u"  \ta b\t  ");
    t.TrimLeft();
    EXPECT_EQ(Text(t), u"\ta b\t  ");
    t.TrimRight();
    EXPECT_EQ(Text(t), u"\ta b\t");
}

TEST(XString, CaseAndReplace) {
    XString s(u"\u00e9a\u00c9Z");
    EXPECT_EQ(Text(s.ToUpper()), u"\u00e9A\u00c9Z");
    EXPECT_EQ(Text(s.ToLower()), u"\u00e9a\u00c9z");
    // The search goes left to right and resumes behind the inserted text: "aaa" gives "ba", not
    // "ab", and the a's put into "aba" are not replaced again. An empty search text changes
    // nothing.
    struct {
        const char16_t *text, *find, *with, *result;
    } replaces[] = {
        {u"aba", u"a", u"aa", u"aabaa"}, {u"abab", u"ab", u"", u""}, {u"aaa", u"aa", u"b", u"ba"},
        {u"abc", u"", u"x", u"abc"},     {u"abc", u"c", u"cc", u"abcc"},
    };
    for (const auto& r : replaces) {
        XString t(r.text);
        t.Replace(r.find, r.with);
        EXPECT_EQ(Text(t), r.result);
    }
}

TEST(XString, IntegerText) {
    // Leading spaces are skipped, but a tab is not. One sign may follow, and digits must come
    // directly after it, so "- 5" gives 0; the first other character ends the number.
    struct {
        const char16_t* text;
        int64_t value;
    } parses[] = {{u"  -42abc", -42}, {u"+7", 7}, {u"4-2", 4}, {u"- 5", 0}, {u"", 0}, {u"x1", 0}, {u"\t5", 0}};
    for (const auto& p : parses) EXPECT_EQ(XString(p.text).ToInt64(), p.value);
    EXPECT_EQ(Text(Int64ToString(0)), u"0");
    EXPECT_EQ(Text(Int64ToString(-1)), u"-1");
    EXPECT_EQ(Text(Int64ToString(INT64_MAX)), u"9223372036854775807");
    // The magnitude of INT64_MIN does not fit in int64_t, so simply negating the value before
    // printing its digits would overflow.
    EXPECT_EQ(Text(Int64ToString(INT64_MIN)), u"-9223372036854775808");
    EXPECT_EQ(Text(XString::FromInt(-2147483647 - 1)), u"-2147483648");
}

TEST(XString, UserDataRules) {
    // The copy constructor takes the user value over, but assignment and appending leave the
    // target's own value in place. Strings derived by Mid or ToUpper start at 0.
    XString s(u"abc");
    s.SetUserData(7);
    XString copy(s);
    EXPECT_EQ(copy.UserData(), 7u);
    XString target(u"x");
    target.SetUserData(9);
    target = s;
    EXPECT_EQ(target.UserData(), 9u);
    target += s;
    target.Append(u"y");
    target.Cat(u"z");
    target = "ansi";
    EXPECT_EQ(target.UserData(), 9u);
    EXPECT_EQ(s.Mid(1, 2).UserData(), 0u);
    EXPECT_EQ(s.ToUpper().UserData(), 0u);
    EXPECT_EQ((s += u"d").UserData(), 7u) << "the returned copy carries the string's value";
}

TEST(XString, GrowthCapacities) {
    // Both halves have 100 characters, so every joined text needs 201 units with its terminator
    // and outgrows the initial 128. What differs is the slack each method adds; Append adds none.
    std::u16string hundred(100, u'a');
    XString plus(hundred.c_str());
    plus += std::u16string(100, u'b').c_str();  // new count 201, slack 25
    EXPECT_EQ(plus.Capacity(), 226);
    EXPECT_EQ(Text(plus), hundred + std::u16string(100, u'b'));
    XString cat(hundred.c_str());
    cat.Cat(std::u16string(100, u'b').c_str());  // new count 201, slack 67
    EXPECT_EQ(cat.Capacity(), 268);
    XString append(hundred.c_str());
    append.Append(std::u16string(100, u'b').c_str());
    EXPECT_EQ(append.Capacity(), 201);
    XString insert(hundred.c_str());
    insert.Insert(std::u16string(100, u'b').c_str(), 1);  // 101 + 100 + 32
    EXPECT_EQ(insert.Capacity(), 233);
    XString shortOne(u"short");
    shortOne = hundred.c_str();
    EXPECT_EQ(shortOne.Capacity(), 128) << "text that fits stays inline";
}

TEST(XString, NarrowConversions) {
    XString s(u"a\u00e9\u20ac");
    EXPECT_EQ(std::string(s.ToUtf8()), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(s.NarrowCacheSize(), uint64_t((4 * 3 + 6) * 2));
    // Comparing two const char pointers here compares addresses, not text, so a cache rebuilt
    // elsewhere would fail even with equal bytes.
    const char* first = s.ToUtf8();
    EXPECT_EQ(first, s.ToUtf8()) << "an unchanged string reuses its cache";
    // The euro sign becomes the single byte 0x80 and é becomes 0xE9, as in Windows-1252; Latin-1
    // has no euro sign.
    EXPECT_EQ(std::string(s.ToAnsi()), "a\xE9\x80");
    XString fromAnsi("caf\xE9", false);
    EXPECT_EQ(Text(fromAnsi), u"caf\u00e9");
    XString fromUtf8("caf\xC3\xA9", true);
    EXPECT_EQ(Text(fromUtf8), u"caf\u00e9");
    XString assigned;
    assigned = "\x80";
    EXPECT_EQ(Text(assigned), u"\u20ac");
    assigned = static_cast<const char*>(nullptr);
    EXPECT_EQ(assigned.Count(), 1);
    std::string longUtf8(300, 'x');
    XString longOne(longUtf8.c_str(), true);
    EXPECT_EQ(longOne.Length(), 300);
    EXPECT_EQ(longOne.Capacity(), 303);
}

}  // namespace
