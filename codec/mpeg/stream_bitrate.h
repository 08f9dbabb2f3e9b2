// The average bitrate a stream reports: its data bytes over its length, unless the file disagrees
// with its encoder header (a joined file, a cut one), whose own counts then give it.
#pragma once

#include <cstdint>

#include "codec/mpeg/mpeg_header.h"

struct AverageBitrateInput {
    int64_t dataBytes;          // bytes of the data range
    int64_t lengthMs;           // the stream's length, from its encoder header where it has one
    bool encoderHeader;         // a Xing, Info or VBRI header gave the length
    int64_t headerBytes;        // that header's byte count; 0 when it gives none
    int64_t frameBytes;         // a frame's worth of bytes: the first frame's length
    int64_t firstFramesBitrate; // bit/s of the first frames after the header, 0 when unknown
    BitrateRange range;         // the format's bitrates, kbit/s
};

// In bit/s; 0 when the length is 0 (the first frames decoded then give it). With an encoder
// header: when the data bytes differ from its byte count by more than a frame's worth either way,
// its bytes over its length; when it counts no bytes and the data gives a bitrate the format cannot
// have, the first frames' bitrate (when known). Never above the format's highest.
int32_t AverageBitrate(const AverageBitrateInput& in);
