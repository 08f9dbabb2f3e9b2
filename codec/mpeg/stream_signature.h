// What the first bytes of a file say it holds, before any frame search: another audio format
// (refused), MPEG audio inside a container, or nothing known (raw MPEG audio, or junk before it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/xfile.h"
#include "common/xstring.h"

enum class SignatureKind {
    kNone,           // no signature of a format we know: the frame search decides
    kMpegContainer,  // a container whose audio is MPEG audio (WAVE format 0x50 or 0x55, ...)
    kOtherFormat,    // another format's signature: not MPEG audio
};

struct StreamSignature {
    SignatureKind kind = SignatureKind::kNone;
    // For kOtherFormat, what the file is, as the error line names it ("a FLAC file"); for
    // kMpegContainer, the container ("a WAVE file").
    XString format;
    // For kMpegContainer, the container puts bytes of its own between the frames (Matroska's
    // block headers), so a run of frames is not contiguous there.
    bool framed = false;
    // For kNone of an ISO media file (MP4) whose track list is not in the bytes: where its next
    // top-level box starts, counted from the bytes given; -1 otherwise.
    int64_t moreAt = -1;
};

// The bytes usually given: the first chunk read from the file.
constexpr size_t kSignatureBytes = 65536;

// Reads the signature at the start of bytes (the file's first bytes, or those after a leading
// ID3v2 tag). A container whose track list lies beyond the bytes given is kNone.
StreamSignature ReadStreamSignature(const uint8_t* bytes, size_t length);

// The same for bytes read at a top-level box of an ISO media file (moreAt of an earlier answer).
StreamSignature ReadIsoMediaBoxes(const uint8_t* bytes, size_t length);

// Reads n bytes at a file offset into out; got: the bytes placed.
using SignatureReader = std::function<ReadResult(int64_t offset, uint8_t* out, uint64_t n, uint64_t* got)>;
// The signature of the bytes at file offset start and, for an ISO media file whose track list
// lies further on (after its media data), of the top-level boxes read after them: a few reads.
StreamSignature ReadFileSignature(const uint8_t* bytes, size_t length, int64_t start, const SignatureReader& read);

// The error line of the tag commands for MPEG audio inside a container, whose own tags other
// readers go by: "The file is MPEG audio inside a WAVE file, whose tags this module does not write."
XString ContainerTagsMessage(const StreamSignature& signature);

// The error line for a file of another format: "The file is not MPEG audio: it is a FLAC file."
XString NotMpegAudioMessage(const StreamSignature& signature);
