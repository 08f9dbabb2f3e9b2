// The host blob of a field list: writing it, and reading one that came from outside.
#include <cstdint>
#include <cstring>
#include <string>

#include "common/byte_reader.h"
#include "common/xfieldlist.h"

namespace {

constexpr uint64_t kSizeField = 4;

uint64_t RecordSize(const XField& f) {
    return kSizeField + 2 * (uint64_t(f.key.Length()) + 1) + 2 * (uint64_t(f.value.Length()) + 1) + f.data.Size();
}

uint8_t* PutText(uint8_t* p, const XString& text) {
    for (int32_t i = 0; i < text.Length(); ++i, p += 2) StoreLE16(p, text.Data()[i]);
    StoreLE16(p, 0);
    return p + 2;
}

// The UTF-16LE text up to its NUL; false when the reader ends before one.
bool TakeText(ByteReader& r, XString& text) {
    std::u16string units;
    for (;;) {
        const char16_t c = r.LE16();
        if (r.Failed()) return false;
        if (c == 0) break;
        units += c;
    }
    text.Assign(units.c_str(), int32_t(units.size()) + 1);
    return true;
}

}  // namespace

void XFieldList::Serialize(XByteBuffer* out) const {
    uint64_t total = kSizeField;
    for (int64_t i = 0; i < Count(); ++i) total += RecordSize(*At(i));
    // Sizes are 32-bit in the blob; a list too large for them gets no blob rather than a wrong one.
    if (total > UINT32_MAX || !out->Resize(total, false, false, 0)) {
        out->Free();
        return;
    }
    uint8_t* p = out->Data();
    StoreLE32(p, uint32_t(Count()));
    p += kSizeField;
    for (int64_t i = 0; i < Count(); ++i) {
        const XField& f = *At(i);
        StoreLE32(p, uint32_t(RecordSize(f)));
        p = PutText(p + kSizeField, f.key);
        p = PutText(p, f.value);
        if (f.data.Size() > 0) std::memcpy(p, f.data.Data(), f.data.Size());
        p += f.data.Size();
    }
}

// Each record is read inside its own bounds; a record that does not fit there ends the
// reading and leaves no field behind, the fields before it stay.
void XFieldList::Deserialize(const uint8_t* bytes, int64_t length) {
    if (!bytes || length <= int64_t(kSizeField)) return;
    ByteReader blob(bytes, uint64_t(length));
    const int32_t count = int32_t(blob.LE32());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t size = int32_t(blob.LE32());
        if (blob.Failed() || size < int32_t(kSizeField) || uint64_t(size) - kSizeField > blob.Remaining()) return;
        ByteReader record = blob.Sub(uint64_t(size) - kSizeField);
        XString key, value;
        if (!TakeText(record, key) || !TakeText(record, value)) return;
        XField* field = AddField();
        field->key = key;
        field->value = value;
        if (record.Remaining() > 0) field->data.Assign(record.Current(), record.Remaining());
    }
}
