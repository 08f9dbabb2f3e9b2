// The host's reader and writer of field-list blobs: a u32 count, then records of a u32 size
// (counting itself), a NUL-terminated UTF-16LE name and value, and raw bytes; all little-endian.
#include "host/field_blob.h"

namespace {

uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Reads a NUL-terminated UTF-16LE string from [pos, end); false when no terminator is inside.
bool ReadText(const uint8_t* p, size_t end, size_t& pos, std::u16string& out) {
    out.clear();
    while (end - pos >= 2) {
        char16_t c = char16_t(p[pos] | p[pos + 1] << 8);
        pos += 2;
        if (c == 0) return true;
        out += c;
    }
    return false;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void PutText(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t c : text) {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

bool ReadFieldBlob(const uint8_t* blob, uint32_t size, std::vector<BlobField>& fields) {
    fields.clear();
    if (!blob || size < 4) return size == 0;
    const uint32_t count = Get32(blob);
    size_t pos = 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - pos < 4) return false;
        const uint32_t recordSize = Get32(blob + pos);
        if (recordSize < 4 || recordSize > size - pos) return false;
        const size_t end = pos + recordSize;
        size_t cursor = pos + 4;
        BlobField f;
        if (!ReadText(blob, end, cursor, f.name) || !ReadText(blob, end, cursor, f.value)) return false;
        f.raw.assign(reinterpret_cast<const char*>(blob + cursor), end - cursor);
        fields.push_back(std::move(f));
        pos = end;
    }
    return true;
}

std::vector<uint8_t> WriteFieldBlob(const std::vector<BlobField>& fields) {
    std::vector<uint8_t> out;
    Put32(out, uint32_t(fields.size()));
    for (const BlobField& f : fields) {
        const size_t start = out.size();
        Put32(out, 0);
        PutText(out, f.name);
        PutText(out, f.value);
        out.insert(out.end(), f.raw.begin(), f.raw.end());
        const uint32_t size = uint32_t(out.size() - start);
        for (int i = 0; i < 4; ++i) out[start + size_t(i)] = uint8_t(size >> (8 * i));
    }
    return out;
}
