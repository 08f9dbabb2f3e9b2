// XFieldList look-ups, removal and merging.
#include "common/xfieldlist.h"

void XFieldList::AddText(const char16_t* key, const char16_t* value) {
    XField* field = AddField();
    field->key = key;
    field->value = value;
}

void XFieldList::AddData(const char16_t* key, const uint8_t* bytes, uint64_t n) {
    XField* field = AddField();
    field->key = key;
    field->data.Assign(bytes, n);
}

int64_t XFieldList::IndexOf(const char16_t* key) const {
    if (!key) return -1;
    for (int64_t i = 0; i < Count(); ++i)
        if (FieldKeysMatch(At(i)->key.Data(), key)) return i;
    return -1;
}

XField* XFieldList::Find(const char16_t* key) {
    const int64_t i = IndexOf(key);
    if (i < 0) return nullptr;
    SetCurrent(At(i));
    return At(i);
}

// From the end, so that a removal does not move the fields still to be looked at.
bool XFieldList::RemoveField(const char16_t* key) {
    if (!key) return false;
    bool removed = false;
    for (int64_t i = Count() - 1; i >= 0; --i) {
        if (!FieldKeysMatch(At(i)->key.Data(), key)) continue;
        RemoveAt(i);
        removed = true;
    }
    return removed;
}

// Fields appended or replaced by earlier source fields take part in the later look-ups, so a
// key that the source holds twice contributes once.
void XFieldList::Merge(const XFieldList& source, bool overwrite) {
    for (int64_t i = 0; i < source.Count(); ++i) {
        const XField& from = *source.At(i);
        const int64_t found = IndexOf(from.key.Data());
        if (found < 0) AddField()->CopyFrom(from);
        else if (overwrite) At(found)->CopyFrom(from);
    }
}

XString XFieldList::TakeTagVersion() {
    const int64_t i = IndexOf(u"TagVersion");
    XString version = i < 0 ? XString() : At(i)->value;
    RemoveField(u"TagVersion");
    return version;
}

void XFieldList::StripInternalFields() {
    for (int64_t i = Count() - 1; i >= 0; --i) {
        const char16_t* key = At(i)->key.Data();
        if (key[0] != u'_') continue;
        const bool writable = FieldKeysMatch(key, u"_cdtoc") || FieldKeysMatch(key, u"_crc") ||
                              FieldKeyStartsWith(key, u"_albumart_");
        if (!writable) RemoveAt(i);
    }
}

XString XFieldList::GetFilename() const {
    const int64_t i = IndexOf(u"filename");
    return i < 0 ? XString() : At(i)->value;
}
