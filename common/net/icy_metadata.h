// IcyMetadata: removes the metadata blocks an ICY server interleaves with the audio when its
// head carries icy-metaint.
#pragma once

#include <cstdint>

class IcyMetadata {
public:
    // interval 0 removes nothing; otherwise every interval audio bytes are followed by a length
    // byte L and L x 16 bytes of metadata.
    void Start(uint64_t interval);
    // Removes the metadata from the body bytes in place, keeping its place across calls; the
    // result is the count of audio bytes now at the front.
    uint64_t Strip(uint8_t* bytes, uint64_t count);

private:
    uint64_t interval = 0;
    uint64_t audioLeft = 0;
    uint64_t metadataLeft = 0;
    bool inMetadata = false;
};
