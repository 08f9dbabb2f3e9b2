// The host's reader of the module's field-list blobs (tags and audio properties).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BlobField {
    std::u16string name;
    std::u16string value;
    size_t rawBytes = 0;  // bytes that follow the value: a binary field holds its data there
};

// Reads every field of a blob; false when a record runs past the blob or is malformed
// (the fields read before it are kept).
bool ReadFieldBlob(const uint8_t* blob, uint32_t size, std::vector<BlobField>& fields);
