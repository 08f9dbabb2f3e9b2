// clDecoder construction and the operations that later parts of the codec fill in.
#include "codec/decoder.h"

namespace {

constexpr HostLogContext kLogsOff{nullptr, nullptr, nullptr};

}  // namespace

clDecoder::clDecoder(const HostLogContext* hostLog)
    : log(hostLog ? *hostLog : kLogsOff), rangeStart(0), rangeEnd(~uint64_t(0)), feedMode(0), forceFloat(0) {}

int32_t clDecoder::DeleteATag(const char16_t*, const char16_t*) { return 0; }
bool clDecoder::WriteIDTags(const char16_t*, const uint8_t*, uint32_t) { return false; }
