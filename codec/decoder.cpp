// clDecoder construction.
#include "codec/decoder.h"

namespace {

// Constructs a decoder with an unlimited range, copying the host's log record or null pointers.
constexpr HostLogContext kLogsOff{nullptr, nullptr, nullptr};

}  // namespace

clDecoder::clDecoder(const HostLogContext* hostLog)
    : log(hostLog ? *hostLog : kLogsOff), rangeStart(0), rangeEnd(~uint64_t(0)), feedMode(0), forceFloat(0) {}

