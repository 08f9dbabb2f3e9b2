// IcyMetadata: the audio and metadata runs of an ICY body, followed across receives.
#include "common/net/icy_metadata.h"

#include <algorithm>
#include <cstring>

namespace {

// Compacts the audio of an interleaved body to the front of the buffer, alternating between
// interval audio bytes and one metadata block; the counters and inMetadata persist between Strip
// calls, so a receive may end anywhere, even right after a length byte.
constexpr uint64_t kMetadataUnit = 16;

}  // namespace

void IcyMetadata::Start(uint64_t bytes) {
    interval = bytes;
    audioLeft = bytes;
    metadataLeft = 0;
    inMetadata = false;
}

uint64_t IcyMetadata::Strip(uint8_t* bytes, uint64_t count) {
    if (interval == 0) return count;
    uint64_t in = 0, out = 0;
    while (in < count) {
        if (audioLeft) {
            const uint64_t n = std::min(audioLeft, count - in);
            std::memmove(bytes + out, bytes + in, n);
            out += n;
            in += n;
            audioLeft -= n;
            continue;
        }
        if (!inMetadata) {
            metadataLeft = bytes[in++] * kMetadataUnit;
            inMetadata = true;
        }
        const uint64_t n = std::min(metadataLeft, count - in);
        in += n;
        metadataLeft -= n;
        // A length byte of 0 gives an empty block, which ends in this same pass.
        if (metadataLeft == 0) {
            inMetadata = false;
            audioLeft = interval;
        }
    }
    return out;
}
