// XFieldList: key matching, removal, merging and the internal-field strip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/xfieldlist.h"

namespace {

struct F {
    std::u16string key, value;
};

void Fill(XFieldList& list, const std::vector<F>& fields) {
    // AddText appends without looking for an equal key, so a list can hold "Title" and "TITLE"
    // side by side, as several tests need.
    for (const F& f : fields) list.AddText(f.key.c_str(), f.value.c_str());
}

std::vector<F> Fields(const XFieldList& list) {
    std::vector<F> out;
    // Copies the text in list order; bytes attached to a field are not included, so tests that
    // care about them look at data directly.
    for (int64_t i = 0; i < list.Count(); ++i) out.push_back({list.At(i)->key.Data(), list.At(i)->value.Data()});
    return out;
}

std::string Show(const std::vector<F>& fields) {
    std::string s;
    for (const F& f : fields) {
        for (char16_t c : f.key) s += c < 0x80 ? char(c) : '?';
        // Each field prints as key, equals sign, value and a space. An empty key therefore shows
        // as "=3 ", and expected strings end in a space.
        s += '=';
        for (char16_t c : f.value) s += c < 0x80 ? char(c) : '?';
        s += ' ';
    }
    return s;
}

TEST(XFieldList, KeysMatchWholeAndFoldOnlyAsciiLetters) {
    XFieldList list;
    Fill(list, {{u"Title", u"1"}, {u"TITLE", u"2"}, {u"\u00c9t\u00e9", u"3"}, {u"[x]", u"4"}});
    struct Case {
        const char16_t* key;
        const char16_t* value;  // null: no match
    };
    const Case cases[] = {
        {u"title", u"1"},      {u"TiTlE", u"1"},      {u"Titles", nullptr}, {u"Titl", nullptr},
        {u"\u00e9t\u00e9", nullptr},  // É is not folded
        {u"\u00c9T\u00e9", u"3"},      {u"[X]", u"4"},
        {u"{x}", nullptr},  // only A-Z fold: [ and { stay apart
        {u"", nullptr},     {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Both "Title" and "TITLE" match "title", and the one added first wins, hence the value
        // "1".
        XField* found = list.Find(c.key);
        if (!c.value) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(std::u16string(found->value.Data()), c.value);
        EXPECT_EQ(list.Current(), found);  // a look-up makes the field current
    }
    XFieldList empty;
    EXPECT_EQ(empty.Find(u"x"), nullptr);
}

TEST(XFieldList, RemoveFieldTakesEveryMatch) {
    XFieldList list;
    Fill(list, {{u"ARTIST", u"a"}, {u"Title", u"t"}, {u"Artist", u"b"}});
    // One call removes both "ARTIST" and "Artist" and returns true because something matched; the
    // repeated call finds nothing and returns false.
    EXPECT_TRUE(list.RemoveField(u"artist"));
    EXPECT_EQ(Show(Fields(list)), "Title=t ");
    EXPECT_FALSE(list.RemoveField(u"artist"));
    EXPECT_FALSE(list.RemoveField(nullptr));
    EXPECT_EQ(list.Count(), 1);
}

TEST(XFieldList, RemoveAtClosesTheGapAndForgetsTheCurrentField) {
    XFieldList list;
    Fill(list, {{u"a", u"1"}, {u"b", u"2"}, {u"c", u"3"}});
    list.Find(u"b");
    // Indexes past the end and below zero are ignored, so the count stays at 3.
    list.RemoveAt(5);
    list.RemoveAt(-1);
    EXPECT_EQ(list.Count(), 3);
    list.RemoveAt(1);
    EXPECT_EQ(Show(Fields(list)), "a=1 c=3 ");
    // The removed field was the current one, and keeping it would leave a pointer to a field that
    // no longer exists.
    EXPECT_EQ(list.Current(), nullptr);
    list.Find(u"a");
    list.RemoveAt(1);
    // Removing "c", a field after the current one, leaves "a" current.
    EXPECT_EQ(list.Current(), list.At(0));
}

TEST(XFieldList, MergeFollowsItsTable) {
    struct Case {
        const char* what;
        std::vector<F> destination, source;
        bool overwrite;
        std::string expected;
    };
    const Case cases[] = {
        {"destination wins", {{u"Title", u"old"}}, {{u"TITLE", u"new"}, {u"Artist", u"a"}}, false,
         "Title=old Artist=a "},
        {"source replaces, in place, with its key's case", {{u"Title", u"old"}, {u"x", u"1"}},
         {{u"TITLE", u"new"}, {u"Artist", u"a"}}, true, "TITLE=new x=1 Artist=a "},
        {"a key twice in the source: the first without overwrite", {}, {{u"k", u"1"}, {u"K", u"2"}}, false, "k=1 "},
        {"a key twice in the source: the last with overwrite", {}, {{u"k", u"1"}, {u"K", u"2"}}, true, "K=2 "},
        {"only the first destination duplicate is replaced", {{u"d", u"1"}, {u"D", u"2"}}, {{u"d", u"3"}}, true,
         "d=3 D=2 "},
        {"empty keys match each other", {{u"", u"1"}}, {{u"", u"2"}, {u"", u"3"}}, true, "=3 "},
        {"an empty source changes nothing", {{u"a", u"1"}}, {}, true, "a=1 "},
    };
    for (const Case& c : cases) {
        XFieldList destination;
    Fill(destination, c.destination);
        XFieldList source;
    Fill(source, c.source);
        // Source fields are taken in order and also matched against those added earlier in the
        // same merge. With k=1 and K=2 the second finds the first: it is skipped without overwrite
        // and replaces it with overwrite. Empty keys match here, although Find returns nothing for
        // an empty key.
        destination.Merge(source, c.overwrite);
        EXPECT_EQ(Show(Fields(destination)), c.expected) << c.what;
        EXPECT_EQ(Fields(source).size(), c.source.size()) << c.what;  // the source is left alone
    }
}

TEST(XFieldList, MergeCopiesBytesAndReplacesThemWithTheSources) {
    const uint8_t picture[] = {1, 2, 3, 4};
    XFieldList destination;
    destination.AddData(u"cover", picture, 4);
    destination.AddText(u"comment", u"keep");

    XFieldList source;
    source.AddText(u"COVER", u"now text");  // replaces bytes by none
    source.AddData(u"comment", picture, 2);
    source.AddData(u"new", picture, 3);
    // Overwriting replaces the whole field, text and bytes together: "cover" loses its four bytes
    // and gains text, while "comment" loses "keep" and gains two bytes.
    destination.Merge(source, true);
    source.Clear();  // the copies must not share the source's blocks

    // Stops the test when a field is missing, since At(2) is dereferenced below.
    ASSERT_EQ(destination.Count(), 3);
    EXPECT_EQ(destination.At(0)->data.Size(), 0u);
    EXPECT_EQ(std::u16string(destination.At(0)->value.Data()), u"now text");
    EXPECT_EQ(destination.At(1)->data.Size(), 2u);
    EXPECT_EQ(std::u16string(destination.At(1)->value.Data()), u"");
    EXPECT_TRUE(destination.At(2)->IsBinary());
    EXPECT_EQ(std::vector<uint8_t>(destination.At(2)->data.Data(), destination.At(2)->data.Data() + 3),
              std::vector<uint8_t>({1, 2, 3}));
}

TEST(XFieldList, StripInternalFieldsKeepsWhatTheHostMayWrite) {
    XFieldList list;
    Fill(list, {{u"_CDTOC", u""},
                            {u"_cdtoc2", u""},
                            {u"_Crc", u""},
                            {u"_crcx", u""},
                            {u"_", u""},
                            {u"_albumart", u""},
                            {u"_AlbumArt_1_Front Album Cover", u""},
                            {u"", u"empty key"},
                            {u"title_", u""},
                            {u" _x", u""},
                            {u"_internal", u""}});
    // Just keys that begin with an underscore are at risk, so "title_" and " _x" stay. "_CDTOC"
    // and "_Crc" stay as whole keys, while the longer "_cdtoc2" and "_crcx" go. An album art key
    // stays with its number and description, but the bare "_albumart" goes.
    list.StripInternalFields();
    EXPECT_EQ(Show(Fields(list)), "_CDTOC= _Crc= _AlbumArt_1_Front Album Cover= =empty key title_=  _x= ");
}

TEST(XFieldList, TagVersionAndFilename) {
    XFieldList list;
    Fill(list, {{u"tagversion", u"ID3v2.3"}, {u"Title", u"t"}, {u"TagVersion", u"APEv2"}});
    // Returns the value of the first match and removes both version fields, whatever their case,
    // so a second call yields an empty text.
    EXPECT_EQ(std::u16string(list.TakeTagVersion().Data()), u"ID3v2.3");
    EXPECT_EQ(Show(Fields(list)), "Title=t ");
    EXPECT_EQ(std::u16string(list.TakeTagVersion().Data()), u"");
    EXPECT_EQ(std::u16string(list.GetFilename().Data()), u"");
    list.AddText(u"FileName", u"C:\\a.mp3");
    list.AddText(u"filename", u"second");
    // With two matching keys the first one added supplies the name.
    EXPECT_EQ(std::u16string(list.GetFilename().Data()), u"C:\\a.mp3");
}

}  // namespace
