// What the first bytes of a file say it holds, before any frame search: another audio format
// (refused), MPEG audio inside a container, or nothing known (raw MPEG audio, or junk before it).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/xstring.h"

enum class SignatureKind {
    kNone,           // no signature of a format we know: the frame search decides
    kMpegContainer,  // a container whose audio is MPEG audio (WAVE format 0x50 or 0x55, ...)
    kOtherFormat,    // another format's signature: not MPEG audio
};

struct StreamSignature {
    SignatureKind kind = SignatureKind::kNone;
    // For kOtherFormat, what the file is, as the error line names it ("a FLAC file").
    XString format;
    // For kMpegContainer, the container puts bytes of its own between the frames (Matroska's
    // block headers), so a run of frames is not contiguous there.
    bool framed = false;
};

// The bytes usually given: the first chunk read from the file.
constexpr size_t kSignatureBytes = 65536;

// Reads the signature at the start of bytes (the file's first bytes, or those after a leading
// ID3v2 tag). A container whose track list lies beyond the bytes given is kNone.
StreamSignature ReadStreamSignature(const uint8_t* bytes, size_t length);

// The error line for a file of another format: "The file is not MPEG audio: it is a FLAC file."
XString NotMpegAudioMessage(const StreamSignature& signature);
