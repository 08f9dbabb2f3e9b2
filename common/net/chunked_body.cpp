// ChunkedBody: the size lines, chunk data, chunk ends and trailer of a chunked body, followed
// across receives.
#include "common/net/chunked_body.h"

#include <algorithm>
#include <cstring>

namespace {

// Decodes a chunked body in place with a state machine that takes the framing byte by byte and
// moves chunk data in runs. Start sets the first state and Strip advances it with each receive;
// state, left, sizeSeen and lineEmpty carry a half-read line or chunk over to the next call. For
// example, "4\r\nabcd\r\n0\r\n\r\n" leaves "abcd" at the front, returns 4 and ends in Done.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void ChunkedBody::Start(bool active) {
    state = active ? State::Size : State::Off;
    left = 0;
    sizeSeen = false;
    lineEmpty = true;
}

void ChunkedBody::EndSizeLine() {
    // A line without a digit, such as an empty one, is no size; taking it as 0 would end the body
    // early.
    if (!sizeSeen) {
        state = State::Malformed;
        return;
    }
    state = left ? State::Data : State::Trailer;
    sizeSeen = false;
    lineEmpty = true;
}

uint64_t ChunkedBody::Strip(uint8_t* bytes, uint64_t count) {
    if (state == State::Off) return count;
    uint64_t in = 0, out = 0;
    while (in < count && state != State::Done && state != State::Malformed) {
        if (state == State::Data) {
            const uint64_t n = std::min(left, count - in);
            // out never passes in, but the two runs can overlap, which memcpy does not allow.
            std::memmove(bytes + out, bytes + in, n);
            out += n;
            in += n;
            left -= n;
            if (left == 0) state = State::DataEnd;
            continue;
        }
        const uint8_t c = bytes[in++];
        switch (state) {
            case State::Size:
                if (const int digit = HexValue(c); digit >= 0) {
                    // A size beyond 60 bits is no chunk any server sends.
                    if (left >> 60) state = State::Malformed;
                    // left is 0 when a size line begins, so "1A" gives 1 and then 1 x 16 + 10 =
                    // 26.
                    left = left * 16 + uint64_t(digit);
                    sizeSeen = true;
                } else if (c == '\n') {
                    EndSizeLine();
                } else if (c == ';' || c == ' ' || c == '\t') {
                    state = State::Extension;
                } else if (c != '\r') {
                    state = State::Malformed;
                }
                break;
            case State::Extension:
                if (c == '\n') EndSizeLine();
                break;
            case State::DataEnd:
                if (c == '\n')
                    state = State::Size;
                else if (c != '\r')
                    state = State::Malformed;
                break;
            case State::Trailer:
                // Trailer lines up to an empty one end the body.
                if (c == '\n') {
                    if (lineEmpty) state = State::Done;
                    lineEmpty = true;
                } else if (c != '\r') {
                    lineEmpty = false;
                }
                break;
            default:
                break;
        }
    }
    return out;
}
