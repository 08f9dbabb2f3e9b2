// Picture-type labels both ways, album-art names split into label and description, first picture of a list.
#include <gtest/gtest.h>

#include <string>

#include "common/xfieldlist.h"
#include "support/narrow.h"
#include "tags/album_art.h"

namespace {

// Checks the picture-type labels in both directions, the splitting of album-art field names and
// the search for the first picture in a list. A label from PictureTypeLabel begins with an
// underscore that PictureTypeFromLabel does not accept, so the round trip skips that character.
// Output strings start out as "stale" to show that the functions clear them when there is nothing
// to return.
TEST(PictureLabels, EveryLabelLeadsBackToItsType) {
    int labelled = 0;
    // The loop starts below and ends above the labelled types, so -1, 0 and 21 are tried as well
    // as the gap at 17.
    for (int32_t type = -1; type <= 21; ++type) {
        XString label = PictureTypeLabel(type);
        if (label.IsEmpty()) continue;
        ++labelled;
        // Fatal on failure, since the next check steps over this first character.
        ASSERT_EQ(label.GetAt(1), u'_') << type;
        EXPECT_EQ(PictureTypeFromLabel(label.Data() + 1), type) << Narrow(label);
    }
    EXPECT_EQ(labelled, 19) << "types 1 to 20 without 17";
    for (int32_t type : {-1, 0, 17, 21}) EXPECT_TRUE(PictureTypeLabel(type).IsEmpty()) << type;
    EXPECT_EQ(Narrow(PictureTypeLabel(3)), "_Front Album Cover");
    EXPECT_EQ(Narrow(PictureTypeLabel(1)), "_32x32 Icon");
    EXPECT_EQ(Narrow(PictureTypeLabel(20)), "_Publisher Logo");
}

TEST(PictureLabels, LabelsMatchWholeAndFoldOnlyAsciiLetters) {
    struct Case {
        const char16_t* label;
        int32_t type;
    } cases[] = {
        {u"Back Album Cover", 4}, {u"back album cover", 4}, {u"32X32 ICON", 1},
        {u"_Back Album Cover", 3}, {u"Fish", 3},           {u"", 3},
        {u"Back Album Cove", 3},  {u"Media ", 3},          {u"Illustration", 18},
    };
    // An unknown, empty or null label gives 3, the front cover, so a result of 3 does not tell a
    // match from a miss.
    for (const Case& c : cases) EXPECT_EQ(PictureTypeFromLabel(c.label), c.type) << Narrow(XString(c.label));
    EXPECT_EQ(PictureTypeFromLabel(nullptr), 3);
}

TEST(AlbumArtKeys, SplitIntoLabelAndDescription) {
    struct Case {
        const char16_t* key;
        const char* label;
        const char* description;
    } cases[] = {
        {u"_albumart_2_Artist<subdesc>on stage", "Artist", "on stage"},
        {u"_albumart_2_Artist", "Artist", ""},
        {u"_albumart_12_Front Album Cover<subdesc>scan", "Front Album Cover", "scan"},
        {u"_albumart_1", "", ""},
        {u"_albumart_3_<subdesc>only text", "", "only text"},
        {u"_albumart_4_Media<subdesc>", "Media", ""},
        {u"_albumart_5_A_B<subdesc>x<subdesc>y", "A_B", "x<subdesc>y"},
        {u"_albumart_6_Band<SUBDESC>x", "Band<SUBDESC>x", ""},
        {u"short_x", "", ""},
    };
    // The label starts after the underscore behind the number and ends at the first exact
    // "<subdesc>": key 5 gives "A_B" and "x<subdesc>y", while the upper-case marker stays part of
    // the label.
    for (const Case& c : cases) {
        XString label(u"stale"), description(u"stale");
        SplitAlbumArtKey(c.key, &label, &description);
        EXPECT_EQ(Narrow(label), c.label) << Narrow(XString(c.key));
        EXPECT_EQ(Narrow(description), c.description) << Narrow(XString(c.key));
    }
}

TEST(AlbumArtKeys, FirstAlbumArtIsTheFieldNumberedOne) {
    struct Case {
        std::vector<const char16_t*> keys;
        int found;  // index of the field found, -1 for none
        const char* label;
    } cases[] = {
        {{u"Title", u"_ALBUMART_1_Media"}, 1, "Media"},
        {{u"_albumart_2_Media"}, -1, ""},
        {{u"_albumart_10_Media", u"_albumart_1_Band"}, 0, "Media"},  // a prefix test
        {{u"_albumart_1"}, 0, ""},
        {{}, -1, ""},
    };
    for (const Case& c : cases) {
        XFieldList list;
        for (const char16_t* key : c.keys) {
            const uint8_t bytes[] = {1, 2, 3};
            list.AddData(key, bytes, sizeof bytes);
        }
        list.AddText(u"After", u"x");  // the look-up must make its result current
        XString label(u"stale"), description(u"stale");
        XField* field = list.FindFirstAlbumArt(&label, &description);
        // -1 stands for no match and becomes a null pointer instead of an index.
        EXPECT_EQ(field, c.found < 0 ? nullptr : list.At(c.found));
        if (field) {
            EXPECT_EQ(list.Current(), field);
        }
        EXPECT_EQ(Narrow(label), c.label);
        EXPECT_TRUE(description.IsEmpty());
    }
}

}  // namespace
