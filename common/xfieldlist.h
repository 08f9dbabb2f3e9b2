// XFieldList: the ordered record set of tags, audio properties and playlist entries, and its host blob.
#pragma once

#include <cstdint>

#include "common/xfield.h"
#include "common/xlist.h"

// Fields in insertion order; duplicate keys are allowed and every look-up takes the first match.
class XFieldList : private XNamedList<XField> {
public:
    using XNamedList<XField>::At;
    using XNamedList<XField>::Clear;
    using XNamedList<XField>::Count;
    using XNamedList<XField>::Current;
    // Deletes one field; an index outside the list does nothing.
    using XNamedList<XField>::RemoveAt;

    // An empty field appended and made current.
    XField* AddField() { return Add(); }
    void AddText(const char16_t* key, const char16_t* value);
    void AddData(const char16_t* key, const uint8_t* bytes, uint64_t n);

    // The first field with the key, made current; null when there is none.
    XField* Find(const char16_t* key);
    // Removes every field with the key; true when one went.
    bool RemoveField(const char16_t* key);

    // Source fields whose key is missing are appended; present ones are replaced only with overwrite.
    void Merge(const XFieldList& source, bool overwrite);
    // The first "TagVersion" value; every "TagVersion" field is removed.
    XString TakeTagVersion();
    // Removes the "_" fields that the host may not write.
    void StripInternalFields();
    XString GetFilename() const;
    // The first picture field numbered 1 (its key begins with "_albumart_1"), made current,
    // with the label and description of its key; null when there is none. Defined with the
    // album-art names in tags/album_art.cpp.
    XField* FindFirstAlbumArt(XString* label, XString* description);

    // The host blob: a u32 count, then per field a u32 record size (counting itself), the key
    // and the value as NUL-terminated UTF-16LE, then the raw bytes; little-endian, unaligned.
    // On allocation failure out is left empty.
    void Serialize(XByteBuffer* out) const;
    // Appends the fields of a blob from outside; reading stops at the first record that does
    // not fit, and never reads past length.
    void Deserialize(const uint8_t* bytes, int64_t length);

private:
    int64_t IndexOf(const char16_t* key) const;
};
