// APE tags read into fields and rewritten whole, with their key translations and a trailing ID3v1 block kept.
#include "tags/tag_apev2.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "platform/file_io.h"
#include "tags/album_art.h"
#include "tags/file_rewrite.h"
#include "tags/tag_boundaries.h"

namespace {

// Loads an APE tag from the end of a file into a field list, and changes it by building a complete
// new tag that replaces the old one's byte range. Write, DeleteField and RemoveTag each begin with
// Load, which sets tagStart, tagEnd, apeVersion, items_ and boundsCertain_. Its Found result and
// boundsCertain_ then decide whether the file may be changed at all. Store merges the stored items
// with incoming fields into an ordered list of pieces, BuildTag turns that into bytes and
// ReplaceRange puts them in place. Stored items that no incoming field replaces go back byte for
// byte.
constexpr uint32_t kItemHeaderSize = 8;
// The reader stops at a larger value, so the writer refuses one.
constexpr uint32_t kMaxValueSize = 0x1000000;

// Item flags, bits 1-2: the kind of the value.
constexpr uint32_t kKindMask = 6, kKindText = 0, kKindBinary = 2;

constexpr char16_t kCoverArt[] = u"Cover Art (";
constexpr char16_t kJukeBox[] = u"Media JukeBox: ";  // a key prefix some players write
// Characters in kJukeBox without its closing 0; the two must change together.
constexpr int32_t kJukeBoxLength = 15;

// A key as it stands in the file beside the field name used in the list. TranslateKey searches
// either column, depending on direction.
struct Rename {
    const char16_t* ape;
    const char16_t* field;
};
constexpr Rename kRenames[] = {
    {u"Tool Name", u"Encoded by"},
    {u"BPM", u"tempo"},
    {u"CRC", u"_crc"},
};

// Some taggers store ratings at half the scale used here.
int32_t DoubledRating(const XString& value) {
    const double doubled = value.ToDouble() * 2.0;
    // NaN would pass both range tests below, and converting it to an integer is undefined.
    if (std::isnan(doubled)) return 0;
    if (doubled <= double(INT32_MIN)) return INT32_MIN;
    if (doubled >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(doubled);  // toward zero: 3.5 stored gives 7
}

XString HalvedRating(const XString& value) {
    return DoubleToString(double(int32_t(value.ToInt64())) * 0.5, 1, false);
}

std::string Encode(const XString& text, bool utf8) {
    XString copy(text);
    return utf8 ? copy.ToUtf8() : copy.ToAnsi();
}

// Album-art items begin with a file name that readers skip; its extension follows the picture.
std::string PictureFileName(const XByteBuffer& data) {
    // The letters "PNG" stand at offset 1 of the PNG signature. Any other data, also data shorter
    // than 4 bytes, gets the .jpg name.
    const bool png = data.Size() >= 4 && std::memcmp(data.Data() + 1, "PNG", 3) == 0;
    return png ? "C:\\Pretend.png" : "C:\\Pretend.jpg";
}

// Adds one parsed item to out under its translated name. The key must be NUL-terminated and the
// value not empty; ParseItems checks both before calling. An item of another kind, or album art
// without a picture, adds no field.
void AddItem(const char* key, uint32_t flags, ByteReader value, bool utf8, uint32_t& artCounter, XFieldList* out) {
    XString name(key, utf8);
    bool isAlbumArt = false;
    TagAPEv2::TranslateKey(name, artCounter, false, isAlbumArt);
    const uint8_t* bytes = value.Current();
    const size_t n = value.Remaining();
    switch (flags & kKindMask) {
    case kKindText: {
        // Several values are NUL-separated parts; a counted NUL at the end (APEv1) ends the text.
        std::vector<char> text(bytes, bytes + n);
        // Inner NULs become '\r', the separator of values within a field, so "a", 0, "b" reads as
        // "a\rb". The last byte is left alone: a NUL there is a terminator and must not add an
        // empty value.
        for (size_t i = 0; i + 1 < n; ++i)
            if (text[i] == 0) text[i] = '\r';
        // Closes text that has no NUL of its own, as XString is built from a bare pointer.
        text.push_back(0);
        out->AddText(name.Data(), XString(text.data(), utf8).Data());
        break;
    }
    case kKindBinary: {
        if (!isAlbumArt) {
            out->AddData(name.Data(), bytes, n);
            break;
        }
        // The picture starts after the NUL that ends the file name.
        const auto* nul = static_cast<const uint8_t*>(std::memchr(bytes, 0, n));
        // No NUL, or nothing behind it, means there is no picture to add.
        if (!nul || nul + 1 == bytes + n) break;
        out->AddData(name.Data(), nul + 1, uint64_t(bytes + n - nul - 1));
        break;
    }
    default:
        break;  // kinds this system does not use
    }
}

// Parses the item area into out, and each item as stored into items; true when the items run
// exactly up to the footer with the count the footer gives, so that the tag's bounds can be trusted.
bool ParseItems(ByteReader area, uint32_t count, bool utf8, XFieldList* out, std::vector<TagAPEv2::StoredItem>* items) {
    uint32_t looked = 0, artCounter = 0;
    while (area.Remaining() > 0) {
        // Bytes are left over although every item the footer promised has been read.
        if (looked == count) return false;
        ++looked;
        if (area.Remaining() < kItemHeaderSize) return false;
        const uint8_t* start = area.Current();
        const uint32_t size = area.LE32();
        const uint32_t flags = area.LE32();
        const auto* key = reinterpret_cast<const char*>(area.Current());
        // The search is bounded by the area, so an unterminated key cannot lead past its end.
        const void* nul = std::memchr(key, 0, area.Remaining());
        if (!nul) return false;
        const size_t keyLength = size_t(static_cast<const char*>(nul) - key);
        // The NUL was found inside the area, so the subtraction cannot wrap. With 10 bytes left
        // and a key of 3, the value may take at most 6.
        if (size > kMaxValueSize || size > area.Remaining() - keyLength - 1) return false;
        area.Skip(keyLength + 1);
        ByteReader value = area.Sub(size);
        const int64_t fields = out->Count();
        // An item with an empty key or value becomes no field, but its bytes are still kept below,
        // so a rewrite does not lose it.
        if (keyLength != 0 && size != 0) AddItem(key, flags, value, utf8, artCounter, out);
        // Keeps the item from its size word to the end of its value, with the index of the field
        // it gave, or -1 for none. Store later uses that index to look up the name in the same
        // list.
        items->push_back({std::vector<uint8_t>(start, area.Current()), out->Count() > fields ? fields : -1});
    }
    // Fewer items than the footer's count is a mismatch too.
    return looked == count;
}

// Header and footer share this layout and differ only in the flags, which is what lets CheckHeader
// compare their first 20 bytes. The bytes after the flags stay 0.
void PutHeaderOrFooter(std::vector<uint8_t>& out, uint32_t version, uint32_t tagSize, uint32_t count, uint32_t flags) {
    uint8_t block[kApeFooterSize] = {};
    std::memcpy(block, kApePreamble, 8);
    StoreLE32(block + 8, version);
    StoreLE32(block + 12, tagSize);
    StoreLE32(block + 16, count);
    StoreLE32(block + 20, flags);
    out.insert(out.end(), block, block + kApeFooterSize);
}

// Key and value are already encoded for the tag's version; the value may contain NULs, so its
// length counts, not a terminator.
struct Item {
    std::string key;
    std::string value;
    uint32_t flags;
};

// The item of one field; false when its value is larger than a reader accepts.
bool MakeItem(const XField& field, bool utf8, Item* item) {
    XString key(field.key);
    // TranslateKey numbers pictures only when reading, so the counter has no effect in this
    // direction.
    uint32_t unused = 0;
    bool isAlbumArt = false;
    TagAPEv2::TranslateKey(key, unused, true, isAlbumArt);
    item->key = Encode(key, utf8);
    if (field.IsBinary()) {
        item->flags = kKindBinary;
        const auto* data = reinterpret_cast<const char*>(field.data.Data());
        // Puts back the file name and NUL that AddItem strips on reading.
        item->value = isAlbumArt ? PictureFileName(field.data) + '\0' : std::string();
        // Tested before the append, so an oversized picture is not copied first; the test at the
        // end also counts the file name.
        if (field.data.Size() > kMaxValueSize) return false;
        item->value.append(data, size_t(field.data.Size()));
    } else {
        item->flags = kKindText;
        item->value = Encode(field.value, utf8);
        // Turns the '\r' separators back into NULs, but only for keys that may hold several
        // values; elsewhere a '\r' is part of the text.
        if (IsMultiValueKey(key.Data()))
            for (char& c : item->value)
                if (c == '\r') c = '\0';
        if (!utf8) item->value += '\0';  // APEv1 counts a terminating NUL
    }
    return item->value.size() <= kMaxValueSize;
}

// One item of a new tag: a field made into an item, or an old item as it is stored.
struct Piece {
    const XField* field;
    const std::vector<uint8_t>* stored;
};

// The whole tag: header (APEv2), the items in order, footer. False when an item or the tag is
// larger than a reader accepts.
bool BuildTag(const std::vector<Piece>& pieces, int32_t version, std::vector<uint8_t>& out) {
    const bool v2 = version == int32_t(kApeVersion2);
    std::vector<std::vector<uint8_t>> items;
    // The size field covers the items and the footer but not the header. In APEv2, key "Title"
    // with value "Abc" takes 8 + 5 + 1 + 3 = 17 bytes, so the tag size is 17 plus one footer.
    uint64_t tagSize = kApeFooterSize;
    for (const Piece& piece : pieces) {
        if (piece.stored) {
            items.push_back(*piece.stored);
        } else {
            Item item;
            if (!MakeItem(*piece.field, v2, &item)) return false;
            std::vector<uint8_t> bytes(kItemHeaderSize);
            StoreLE32(bytes.data(), uint32_t(item.value.size()));
            StoreLE32(bytes.data() + 4, item.flags);
            bytes.insert(bytes.end(), item.key.begin(), item.key.end());
            bytes.push_back(0);
            bytes.insert(bytes.end(), item.value.begin(), item.value.end());
            items.push_back(std::move(bytes));
        }
        tagSize += items.back().size();
    }
    // The size is summed in 64 bits so that it can be tested before being narrowed to the 32-bit
    // field.
    if (tagSize > UINT32_MAX) return false;
    const auto count = uint32_t(items.size());
    out.reserve(out.size() + size_t(tagSize) + (v2 ? kApeFooterSize : 0));
    if (v2) PutHeaderOrFooter(out, kApeVersion2, uint32_t(tagSize), count, kApeHasHeader | kApeIsHeader);
    for (const std::vector<uint8_t>& item : items) out.insert(out.end(), item.begin(), item.end());
    PutHeaderOrFooter(out, uint32_t(version), uint32_t(tagSize), count, v2 ? kApeHasHeader : 0);
    return true;
}

// Index of the first field whose key matches, or -1.
int64_t IndexOf(const XFieldList& list, const char16_t* name) {
    for (int64_t i = 0; i < list.Count(); ++i)
        if (FieldKeysMatch(list.At(i)->key.Data(), name)) return i;
    return -1;
}

}  // namespace

TagAPEv2::TagAPEv2(platform::HANDLE handle) { BorrowTagFile(file, handle); }

TagAPEv2::TagAPEv2(const char16_t* path) { OpenTagFile(file, path); }

// Chooses the version for a file that has no APE tag yet; Store keeps the version of an existing
// one.
void TagAPEv2::SetOption(const char16_t* name) {
    if (name && XString(name) == u"APEWriteAPE1Tag") writeApe1 = 1;
}

XString* TagAPEv2::GetName(XString* out) {
    *out = u"APE";
    return out;
}

bool TagAPEv2::Read(XFieldList* out, bool addTagVersion) { return ReadTag(out, addTagVersion, false); }

// A file without a tag counts as success with an empty list, and a damaged tag as success with the
// fields that could be read.
bool TagAPEv2::ReadTag(XFieldList* out, bool addTagVersion, bool raw) {
    const Found found = Load(out, addTagVersion, raw);
    return found != Found::kInvalid && found != Found::kReadFailed;
}

// Finds the tag, parses it and records its place for a later rewrite. With raw set, keys keep
// their player prefix and ratings their stored scale, so that Store compares names as they are in
// the file.
TagAPEv2::Found TagAPEv2::Load(XFieldList* out, bool addTagVersion, bool raw) {
    out->Clear();
    tagStart = tagEnd = -1;
    apeVersion = 0;
    boundsCertain_ = false;
    items_.clear();
    if (!platform::IsValidHandle(file.handle)) return Found::kReadFailed;
    const int64_t size = file.Size();
    if (size < 0) return Found::kReadFailed;
    // An empty range at the end of the file: with no tag found, this is where Store inserts a new
    // one.
    tagStart = tagEnd = size;
    if (size < int64_t(kTrailerProbeSize)) return Found::kNone;
    // The tag ends before the ID3v1 block and the tag blocks in front of it (Lyrics3v2, an
    // appended ID3v2 tag), which stay where they are.
    const TrailingTags trailing = TrailingTagsOf(file, size);
    if (trailing.readFailed) return Found::kReadFailed;
    const int64_t end = trailing.apeEnd;
    // The insertion point moves in front of the trailing blocks, so a new tag does not land behind
    // them.
    tagStart = tagEnd = end;

    uint8_t bytes[kApeFooterSize];
    if (file.ReadAt(end - kApeFooterSize, bytes, kApeFooterSize) != ReadResult::kRead) return Found::kReadFailed;
    ApeFooter footer;
    const ApeFooterKind kind = ReadApeFooter(ByteReader(bytes, kApeFooterSize), end, footer);
    if (kind == ApeFooterKind::kNone) return Found::kNone;
    if (kind == ApeFooterKind::kBadSize) return Found::kInvalid;
    const int64_t start = footer.StartBefore(end);
    if (kind == ApeFooterKind::kBadVersion) {
        // Of an unknown version nothing is read, but a header that agrees still marks its bounds.
        if (footer.size < kApeFooterSize || !footer.HasHeader()) return Found::kInvalid;
        tagStart = start;
        // The result stays kInvalid either way; the call is made for boundsCertain_, which lets
        // RemoveTag cut the tag out.
        return CheckHeader(bytes, Found::kInvalid);
    }
    apeVersion = int32_t(footer.version);

    const uint32_t areaSize = footer.size - kApeFooterSize;
    XByteBuffer area;
    if (!area.Resize(areaSize, false, false, 0)) return Found::kInvalid;
    if (file.ReadAt(end - footer.size, area.Data(), areaSize) != ReadResult::kRead) return Found::kReadFailed;
    const bool v2 = footer.version == kApeVersion2;
    // Fields read before a mismatch stay in out, and their items in items_, so a damaged tag can
    // still be shown and perhaps rebuilt.
    const bool itemsAddUp = ParseItems(ByteReader(area.Data(), areaSize), footer.count, v2, out, &items_);

    tagStart = start;
    Found found = itemsAddUp ? Found::kTag : Found::kDamaged;
    if (footer.HasHeader()) found = CheckHeader(bytes, found);
    else if (tagStart < 0) found = Found::kDamaged;

    // Fields parsed before the header read failed are dropped, so a failed read does not look like
    // a partial result.
    if (found == Found::kReadFailed) {
        out->Clear();
        return found;
    }
    // Added after parsing, so the field indexes kept in items_ still hold.
    if (addTagVersion && out->Count() > 0) out->AddText(u"TagVersion", v2 ? u"APEv2" : u"APEv1");
    if (!raw) {
        for (int64_t i = 0; i < out->Count(); ++i) {
            XField* field = out->At(i);
            // MidToEnd counts from 1, so the character after a prefix of 15 is number 16.
            if (FieldKeyStartsWith(field->key.Data(), kJukeBox)) field->key = field->key.MidToEnd(kJukeBoxLength + 1);
        }
        // Runs after the prefixes are gone, so a rating stored under the prefix is doubled as
        // well.
        for (int64_t i = 0; i < out->Count(); ++i) {
            XField* field = out->At(i);
            if (FieldKeysMatch(field->key.Data(), u"rating")) field->value = XString::FromInt(DoubledRating(field->value));
        }
    }
    return found;
}

// Sets boundsCertain_ and returns found, lowered from kTag to kDamaged if the header is out of
// reach or disagrees. A result that is already worse is kept, and a failed read overrides it.
// tagStart must be set before the call.
TagAPEv2::Found TagAPEv2::CheckHeader(const uint8_t* footer, Found found) {
    uint8_t header[kApeFooterSize];
    if (tagStart < 0) return found == Found::kTag ? Found::kDamaged : found;
    if (file.ReadAt(tagStart, header, kApeFooterSize) != ReadResult::kRead) return Found::kReadFailed;
    // Preamble, version, size and count must repeat the footer's; the flags differ by design.
    boundsCertain_ = std::memcmp(header, footer, 20) == 0;
    if (!boundsCertain_ && found == Found::kTag) return Found::kDamaged;
    return found;
}

// Compares only the preamble. Version, size and items are not looked at, so kPresent does not
// promise that Load can read the tag.
TagProbe TagAPEv2::Probe() {
    const int64_t size = file.Size();
    if (size < 0) return TagProbe::kReadFailed;
    if (size < int64_t(kTrailerProbeSize)) return TagProbe::kAbsent;
    const TrailingTags trailing = TrailingTagsOf(file, size);
    uint8_t footer[kApeFooterSize];
    if (trailing.readFailed || (trailing.apeEnd >= int64_t(kApeFooterSize) &&
                                file.ReadAt(trailing.apeEnd - kApeFooterSize, footer, kApeFooterSize) != ReadResult::kRead))
        return TagProbe::kReadFailed;
    if (trailing.apeEnd < int64_t(kApeFooterSize)) return TagProbe::kAbsent;
    return ByteReader(footer, kApeFooterSize).Peek(kApePreamble) ? TagProbe::kPresent : TagProbe::kAbsent;
}

bool TagAPEv2::IsPresent() { return Probe() == TagProbe::kPresent; }

namespace {

constexpr const char16_t* kUncertain =
    u"its items do not add up to its footer and no header marks where it starts, so it was left as it is";
constexpr const char16_t* kInvalidFooter = u"its footer gives no version or size an APE tag has, so it was left as it is";

}  // namespace

// A damaged tag whose header and footer agree is rewritten from what could be read; one whose
// start is in doubt is not touched, as cutting on its word could take audio with it.
bool TagAPEv2::Rewritable(Found found) {
    // A damaged tag passes when its header confirmed the bounds; what could be read is then
    // written anew.
    if (found == Found::kDamaged && !boundsCertain_) return Refuse(kUncertain);
    // Refused even if a header agrees, because nothing was parsed and a rewrite would lose the
    // contents.
    if (found == Found::kInvalid) return Refuse(kInvalidFooter);
    return found != Found::kReadFailed;
}

bool TagAPEv2::Write(const XFieldList* fields, bool merge) {
    ClearNotes();
    if (!platform::IsValidHandle(file.handle)) return false;
    XFieldList old;
    // Loaded raw, even when nothing is merged, because the old tag's range and version are needed
    // to replace it.
    const Found found = Load(&old, false, true);
    if (!Rewritable(found)) return false;
    // Forgets the old contents but not tagStart and tagEnd, so the new tag still replaces the old
    // one.
    if (!merge) {
        old.Clear();
        items_.clear();
    }

    XFieldList incoming;
    // Works on its own list, since ratings and keys are changed below and the caller's fields are
    // const.
    incoming.Merge(*fields, false);
    for (int64_t i = 0; i < incoming.Count(); ++i) {
        XField* field = incoming.At(i);
        if (merge && FieldKeysMatch(field->key.Data(), u"rating")) field->value = HalvedRating(field->value);
        // Gives the key the prefix it has in the file, so that Store replaces the old item instead
        // of adding a second one.
        ResolvePrefixedKey(field->key, old);
    }
    return Store(old, incoming, nullptr, found);
}

// Builds the new order: old items keep their place, changed ones are replaced where they stood,
// and new fields follow at the end. The indexes in items_ must refer to old, so both have to come
// from the same Load. The pieces only point into items_ and incoming, which must stay unchanged
// until BuildTag is done.
bool TagAPEv2::Store(const XFieldList& old, const XFieldList& incoming, const char16_t* dropped, Found found) {
    if (apeVersion == 0) apeVersion = int32_t(writeApe1 ? kApeVersion1 : kApeVersion2);
    std::vector<Piece> pieces;
    std::vector<bool> placed(size_t(incoming.Count()), false);
    for (const StoredItem& item : items_) {
        // An item that gave no field has no name to compare, so it can be neither dropped nor
        // replaced and is kept as stored.
        if (item.field >= 0) {
            const char16_t* name = old.At(item.field)->key.Data();
            if (dropped && FieldKeysMatch(name, dropped)) continue;
            const int64_t named = IndexOf(incoming, name);
            if (named >= 0) {
                // The new field goes in at the first old item of that name; further old items of
                // the same name disappear, so it is not written twice.
                if (!placed[size_t(named)]) pieces.push_back({incoming.At(named), nullptr});
                placed[size_t(named)] = true;
                continue;
            }
        }
        pieces.push_back({nullptr, &item.bytes});
    }
    for (int64_t i = 0; i < incoming.Count(); ++i)
        if (!placed[size_t(i)]) pieces.push_back({incoming.At(i), nullptr});
    if (pieces.empty() && found == Found::kNone) return true;  // nothing there, nothing to write

    std::vector<uint8_t> tag;
    // Built completely in memory first, so a tag that is too large fails before the file is
    // touched.
    if (!pieces.empty() && !BuildTag(pieces, apeVersion, tag)) return false;
    // With no pieces left the new tag is empty, and this removes the old one.
    return ReplaceRange(file, tagStart, tagEnd, tag.data(), tag.size());
}

bool TagAPEv2::RemoveTag() {
    ClearNotes();
    XFieldList scratch;
    // The list is not used; Load is called for the bounds and the verdict.
    const Found found = Load(&scratch, false, false);
    if (found == Found::kNone) return true;
    if (found == Found::kReadFailed) return false;
    // A damaged tag goes whole only when a header that repeats the footer marks its start.
    if (found != Found::kTag && !boundsCertain_) return Refuse(kUncertain);
    return ReplaceRange(file, tagStart, tagEnd, nullptr, 0);
}

bool TagAPEv2::DeleteField(const char16_t* name) {
    ClearNotes();
    XFieldList list;
    const Found found = Load(&list, false, true);
    if (found == Found::kNone) return true;
    if (!Rewritable(found)) return false;
    XString key(name);
    // Lets a caller delete a field by the name that Read shows, although the file holds it with
    // the prefix.
    ResolvePrefixedKey(key, list);
    // The field is not there, so the file is left alone and the call succeeds.
    if (IndexOf(list, key.Data()) < 0) return true;
    return Store(list, XFieldList(), key.Data(), found);
}

// Changes name in place between stored keys and field names; toApe selects the direction. Album
// art is handled first, then the fixed renames, and any other name stays as it is. isAlbumArt
// tells the caller that the binary value carries a file name in front.
void TagAPEv2::TranslateKey(XString& name, uint32_t& counter, bool toApe, bool& isAlbumArt) {
    isAlbumArt = false;
    if (!toApe && FieldKeyStartsWith(name.Data(), kCoverArt)) {
        // The running number keeps several pictures apart, as their labels may be equal or
        // missing.
        ++counter;
        // Array size less 1 is 11, the position of "(" counted from 1, so "Cover Art (Front)"
        // gives "(Front)".
        XString side = name.MidToEnd(int32_t(sizeof kCoverArt / sizeof kCoverArt[0]) - 1);  // from the "("
        XString label = FieldKeysMatch(side.Data(), u"(front)") ? PictureTypeLabel(3)
                        : FieldKeysMatch(side.Data(), u"(back)") ? PictureTypeLabel(4)
                                                                 : XString();
        name = kAlbumArtPrefix;
        name += XString::FromInt(int32_t(counter));
        name += label;
        isAlbumArt = true;
        return;
    }
    if (toApe && FieldKeyStartsWith(name.Data(), kAlbumArtPrefix)) {
        XString label, description;
        SplitAlbumArtKey(name.Data(), &label, &description);
        // Only the back cover has a key of its own here; every other picture type is written as
        // the front cover.
        name = FieldKeysMatch(label.Data(), u"Back Album Cover") ? u"Cover Art (back)" : u"Cover Art (front)";
        isAlbumArt = true;
        return;
    }
    for (const Rename& rename : kRenames) {
        if (FieldKeysMatch(name.Data(), toApe ? rename.field : rename.ape)) {
            name = toApe ? rename.ape : rename.field;
            return;
        }
    }
}

// Looks in old for a key that begins with the player prefix followed by name, and if there is one
// puts the prefix on name: "Rating" becomes "Media JukeBox: Rating". The list must come from a raw
// Load, since otherwise the prefixes have been stripped.
void TagAPEv2::ResolvePrefixedKey(XString& name, const XFieldList& old) {
    XString prefixed(kJukeBox);
    prefixed += name;
    for (int64_t i = 0; i < old.Count(); ++i) {
        if (FieldKeyStartsWith(old.At(i)->key.Data(), prefixed.Data())) {
            name = prefixed;
            return;
        }
    }
}
