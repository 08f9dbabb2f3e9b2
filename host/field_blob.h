// The host's reader and writer of field-list blobs (tags and audio properties from the module,
// tags to write for it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BlobField {
    std::u16string name;
    std::u16string value;
    std::string raw;  // bytes that follow the value: a binary field holds its data there
};

// Reads every field of a blob; false when a record runs past the blob or is malformed
// (the fields read before it are kept).
bool ReadFieldBlob(const uint8_t* blob, uint32_t size, std::vector<BlobField>& fields);
// The blob of the fields, in the module's byte format.
std::vector<uint8_t> WriteFieldBlob(const std::vector<BlobField>& fields);
