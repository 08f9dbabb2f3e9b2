// Picture-type labels of embedded pictures and the album-art field names built from them.
#pragma once

#include <cstdint>

#include "common/xstring.h"

// An album-art field is named "_albumart_" + its number + a label ("_Front Album Cover", ...)
// and optionally "<subdesc>" + the picture's description; its bytes are the picture.
inline constexpr char16_t kAlbumArtPrefix[] = u"_albumart_";

// The label of an ID3v2 picture type with its leading "_"; empty for 0, 17 and unknown types.
XString PictureTypeLabel(int32_t type);
// The type whose label (without the "_") equals label, ASCII case-insensitively; 3 otherwise.
int32_t PictureTypeFromLabel(const char16_t* label);
// The label (without its "_") and the description of an album-art field name; both empty
// when the name has none.
void SplitAlbumArtKey(const char16_t* key, XString* label, XString* description);
