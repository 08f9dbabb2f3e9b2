// Growth, editing and ownership of the lists, and the splitter tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/xlist.h"

namespace {

using Pieces = std::vector<std::u16string>;

Pieces ToPieces(const XStringList& list) {
    Pieces pieces;
    for (int64_t i = 0; i < list.Count(); ++i) pieces.emplace_back(list.At(i)->Data());
    return pieces;
}

std::vector<intptr_t> ToValues(const XPtrList& list) {
    std::vector<intptr_t> values;
    for (int64_t i = 0; i < list.Count(); ++i) values.push_back(reinterpret_cast<intptr_t>(list.At(i)));
    return values;
}

// The list only stores these pointers, so plain numbers do. The tests start at 1, because Item(0)
// would look like the nullptr that At gives outside the list.
void* Item(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(XPtrList, GrowthFromNewAndFromReset) {
    XPtrList list;
    EXPECT_EQ(list.Capacity(), 16);
    struct Step {
        int64_t items, capacity, growBy;
    };
    // The 17th item no longer fits the inline slots: capacity goes to 16 + 32 = 48 and the next
    // step doubles to 64. The 49th makes it 48 + 64 = 112, with a step of 128.
    for (Step step : {Step{16, 16, 32}, Step{17, 48, 64}, Step{48, 48, 64}, Step{49, 112, 128}}) {
        while (list.Count() < step.items) list.InsertAt(-1, Item(list.Count() + 1));
        EXPECT_EQ(list.Capacity(), step.capacity) << step.items;
        EXPECT_EQ(list.GrowBy(), step.growBy) << step.items;
    }
    // Growing out of the inline slots and again kept every item in order.
    for (int64_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i), Item(i + 1));

    // Reset gives up the 16 inline slots as well: capacity is 0 and the step starts over, so the
    // first insert makes 32 slots.
    list.Reset();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.At(0), nullptr);
    list.InsertAt(0, Item(1));
    EXPECT_EQ(list.Capacity(), 32);
    EXPECT_EQ(list.GrowBy(), 64);
}

TEST(XPtrList, GrowthStepStopsAt500000) {
    XPtrList list;
    // expected ends at 16 + 32 + 64 + ... + 262144 = 524272. The next doubling would give a step
    // of 524288, so GrowBy is held at 500000 and the loop ends.
    int64_t expected = 16, step = 32;
    while (list.GrowBy() < 500000) {
        list.Grow();
        expected += step;
        step *= 2;
        ASSERT_EQ(list.Capacity(), expected);
    }
    EXPECT_EQ(step, 524288);  // doubling would have passed the cap here
    list.Grow();
    EXPECT_EQ(list.Capacity(), expected + 500000);
    EXPECT_EQ(list.GrowBy(), 500000);
}

TEST(XPtrList, InsertAndRemoveAtIndexes) {
    struct Case {
        const char* name;
        int64_t index;
        bool insert;
        std::vector<intptr_t> expected;
    };
    // Insert appends for an index below 0 or past the count, while remove does nothing for an
    // index outside the list. So -1 means the end for one and no item for the other.
    const Case cases[] = {
        {"insert first", 0, true, {9, 1, 2, 3}},
        {"insert middle", 1, true, {1, 9, 2, 3}},
        {"insert at count", 3, true, {1, 2, 3, 9}},
        {"insert past end", 7, true, {1, 2, 3, 9}},
        {"insert -1", -1, true, {1, 2, 3, 9}},
        {"insert below -1", -5, true, {1, 2, 3, 9}},
        {"remove first", 0, false, {2, 3}},
        {"remove last", 2, false, {1, 2}},
        {"remove -1", -1, false, {1, 2, 3}},
        {"remove count", 3, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        XPtrList list;
        for (intptr_t v : {1, 2, 3}) list.InsertAt(-1, Item(v));
        if (c.insert)
            list.InsertAt(c.index, Item(9));
        else
            list.RemoveAt(c.index);
        EXPECT_EQ(ToValues(list), c.expected) << c.name;
    }
}

TEST(XPtrList, InsertAtFrontOfFullInlineListKeepsOrder) {
    XPtrList list;
    for (intptr_t v = 1; v <= 16; ++v) list.InsertAt(-1, Item(v));
    // The inline slots are full, so this one insert has to move the items to new storage and also
    // shift all 16 by one.
    list.InsertAt(0, Item(99));
    std::vector<intptr_t> expected{99};
    for (intptr_t v = 1; v <= 16; ++v) expected.push_back(v);
    EXPECT_EQ(ToValues(list), expected);
}

TEST(XStringList, AddInsertRemoveOwnStrings) {
    XStringList list;
    list.Add(u"one", 7);
    list.Add(nullptr);
    list.InsertAt(0, u"zero");
    EXPECT_EQ(ToPieces(list), (Pieces{u"zero", u"one", u""}));
    EXPECT_EQ(list.At(1)->UserData(), 7u);
    EXPECT_EQ(list.At(0)->UserData(), 0u);

    list.RemoveAt(-1);
    list.RemoveAt(list.Count());
    EXPECT_EQ(list.Count(), 3);
    list.RemoveAt(1);  // deletes the string: the leak checker of the sanitizer build watches this
    EXPECT_EQ(ToPieces(list), (Pieces{u"zero", u""}));

    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // The 33rd string outgrows the first 32 slots, and the next step of 64 makes 96. The 16 inline
    // slots aren't used again after Clear.
    for (int i = 0; i < 40; ++i) list.Add(u"x");
    EXPECT_EQ(list.Capacity(), 96);  // a cleared list starts over at 32 slots on the heap
}

TEST(XStringList, FromMultiString) {
    struct Case {
        const char* name;
        std::u16string text;
        Pieces expected;
    };
    using namespace std::string_literals;
    // The s suffix keeps the text past its embedded NULs. An empty piece ends the list, which is
    // why an empty string can only be passed as the exact marker [Empty]. A leading NUL therefore
    // gives no pieces at all.
    const Case cases[] = {
        {"empty marker", u"a\0[Empty]\0b\0\0"s, {u"a", u"", u"b"}},
        {"marker is case-sensitive", u"[empty]\0\0"s, {u"[empty]"}},
        {"leading NUL", u"\0a\0\0"s, {}},
        {"stops at first empty piece", u"a\0\0b\0\0"s, {u"a"}},
        {"long piece", u"0123456789abcdefghij\0x\0\0"s, {u"0123456789abcdefghij", u"x"}},
    };
    for (const Case& c : cases) {
        XStringList list;
        list.Add(u"stale");
        list.FromMultiString(c.text.c_str());
        EXPECT_EQ(ToPieces(list), c.expected) << c.name;
    }
    XStringList list;
    list.Add(u"stale");
    list.FromMultiString(nullptr);
    EXPECT_EQ(list.Count(), 0);
}

TEST(XStringList, SplitCR) {
    struct Case {
        const char16_t* text;
        Pieces expected;
    };
    // What follows a CR is a piece even when it is empty, so an "a" and a CR give two pieces. Only
    // an empty text gives none. LF is ordinary text here.
    const Case cases[] = {
        {u"a\rb", {u"a", u"b"}},
        {u"a\r", {u"a", u""}},
        {u"\r", {u"", u""}},
        {u"", {}},
        {u"abc", {u"abc"}},
        {u"\r\ra", {u"", u"", u"a"}},
        {u"a\nb\r\nc", {u"a\nb", u"\nc"}},
    };
    for (const Case& c : cases) {
        XStringList list;
        list.SplitCR(c.text);
        EXPECT_EQ(ToPieces(list), c.expected) << "case " << (&c - cases);
    }
    XStringList list;
    list.Add(u"kept");
    list.SplitCR(u"x\ry");
    EXPECT_EQ(ToPieces(list), (Pieces{u"kept", u"x", u"y"}));  // appends, never clears
}

TEST(XStringList, SplitLines) {
    struct Case {
        const char16_t* text;
        Pieces expected;
    };
    // A line ends at a CR, and the LFs right after it go with it: a, CR, three LFs and b give just
    // a and b. An LF without a CR before it stays in the text. Unlike with SplitCR, a CR at the
    // very end adds no empty line, and the target's old items are replaced.
    const Case cases[] = {
        {u"a\r\n\r\nb", {u"a", u"", u"b"}},
        {u"a\r\n", {u"a"}},
        {u"a\r", {u"a"}},
        {u"a\r\n\n\nb", {u"a", u"b"}},
        {u"a\nb\rc", {u"a\nb", u"c"}},
        {u"\na", {u"\na"}},
        {u"\r\rx", {u"", u"", u"x"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        XStringList target;
        target.Add(u"stale");
        XStringList::SplitLines(c.text, target);
        EXPECT_EQ(ToPieces(target), c.expected) << "case " << (&c - cases);
    }
}

TEST(XStringList, SplitLinesOfTargetsOwnString) {
    XStringList target;
    target.Add(u"x\ry");
    // The text lies in a string that target owns. Deleting the old items before the text is split
    // would leave the pointer dangling.
    XStringList::SplitLines(target.At(0)->Data(), target);
    EXPECT_EQ(ToPieces(target), (Pieces{u"x", u"y"}));
}

// Copies are ruled out, so alive changes only when the list creates or deletes an item.
struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

TEST(XNamedList, OwnsItemsWithParallelNamesAndCurrent) {
    {
        XNamedList<Counted> list;
        Counted* first = list.Add();
        EXPECT_EQ(list.Current(), first);
        for (int i = 0; i < 20; ++i) list.Add();  // past the inline slots of both lists
        Counted* last = list.At(20);
        EXPECT_EQ(list.Current(), last);
        EXPECT_EQ(Counted::alive, 21);
        EXPECT_EQ(list.Names().Count(), 21);
        EXPECT_TRUE(list.Names().At(20)->IsEmpty());

        // Current follows the item, not the index: last moves from 20 to 19 and stays current.
        // Removing the current item itself sets Current to nullptr, so no pointer to a deleted
        // item is left.
        list.RemoveAt(0);
        EXPECT_EQ(list.Current(), last);
        EXPECT_EQ(Counted::alive, 20);
        EXPECT_NE(list.At(0), first);
        list.RemoveAt(19);
        EXPECT_EQ(list.Current(), nullptr);
        list.RemoveAt(19);  // outside: nothing
        EXPECT_EQ(Counted::alive, 19);
        EXPECT_EQ(list.Count(), 19);
        EXPECT_EQ(list.Names().Count(), 19);

        list.SetCurrent(list.At(3));
        list.Clear();
        EXPECT_EQ(Counted::alive, 0);
        EXPECT_EQ(list.Current(), nullptr);
        EXPECT_EQ(list.Names().Count(), 0);
        list.Add();
        list.Add();
    }
    EXPECT_EQ(Counted::alive, 0);  // the destructor deleted what was left
}

}  // namespace
