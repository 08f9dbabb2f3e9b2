// Picture-type labels both ways, album-art field names taken apart, and the first picture of a list.
#include "tags/album_art.h"

#include <string_view>

#include "common/xfieldlist.h"

namespace {

// Indexed by picture type; types 0 and 17 have no label.
constexpr const char16_t* kLabels[] = {
    nullptr,
    u"_32x32 Icon",
    u"_Other Icon",
    u"_Front Album Cover",
    u"_Back Album Cover",
    u"_Leaflet Page",
    u"_Media",
    u"_Lead Artist",
    u"_Artist",
    u"_Conductor",
    u"_Band",
    u"_Composer",
    u"_Writer",
    u"_Recording Location",
    u"_During Recording",
    u"_During Performance",
    u"_Video Capture",
    nullptr,
    u"_Illustration",
    u"_Artist Logo",
    u"_Publisher Logo",
};
constexpr int32_t kLabelCount = int32_t(sizeof(kLabels) / sizeof(kLabels[0]));
constexpr int32_t kDefaultType = 3;  // the front cover

// The number starts at the first character after the prefix (1-based position 11).
constexpr int32_t kNumberPosition = 11;
constexpr std::u16string_view kSubdesc = u"<subdesc>";

}  // namespace

XString PictureTypeLabel(int32_t type) {
    if (type < 0 || type >= kLabelCount || !kLabels[type]) return XString();
    return XString(kLabels[type]);
}

int32_t PictureTypeFromLabel(const char16_t* label) {
    for (int32_t type = 0; type < kLabelCount; ++type)
        if (kLabels[type] && FieldKeysMatch(kLabels[type] + 1, label ? label : u"")) return type;
    return kDefaultType;
}

void SplitAlbumArtKey(const char16_t* key, XString* label, XString* description) {
    *label = u"";
    *description = u"";
    XString name(key);
    if (name.Length() < kNumberPosition) return;
    int32_t underscore = name.Find(u'_', kNumberPosition);
    if (underscore == 0) return;
    *label = name.MidToEnd(underscore + 1);
    std::u16string_view text(label->Data(), size_t(label->Length()));
    size_t at = text.find(kSubdesc);
    if (at == std::u16string_view::npos) return;
    *description = label->MidToEnd(int32_t(at + kSubdesc.size()) + 1);
    *label = label->Left(int32_t(at));
}

// Declared with the field list; its key grammar lives here.
XField* XFieldList::FindFirstAlbumArt(XString* label, XString* description) {
    *label = u"";
    *description = u"";
    XString prefix(kAlbumArtPrefix);
    prefix += XString::FromInt(1);
    for (int64_t i = 0; i < Count(); ++i) {
        XField* field = At(i);
        if (!FieldKeyStartsWith(field->key.Data(), prefix.Data())) continue;
        SplitAlbumArtKey(field->key.Data(), label, description);
        SetCurrent(field);
        return field;
    }
    return nullptr;
}
