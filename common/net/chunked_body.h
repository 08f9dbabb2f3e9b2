// ChunkedBody: undoes the chunked transfer coding an HTTP/1.1 server may answer with, so that
// its size lines never reach a reader as body bytes.
#pragma once

#include <cstdint>

class ChunkedBody {
public:
    // active false passes every byte through.
    void Start(bool active);
    // Decodes the received bytes in place, keeping its place across calls; the result is the
    // count of body bytes now at the front. Nothing after the last chunk or a malformed size
    // line is kept.
    uint64_t Strip(uint8_t* bytes, uint64_t count);
    bool Active() const { return state != State::Off; }
    // The last chunk and its trailer have come: the body is complete.
    bool Complete() const { return state == State::Done; }
    // A size line or a chunk's end was not of the coding: the body broke off there.
    bool Malformed() const { return state == State::Malformed; }

private:
    enum class State { Off, Size, Extension, Data, DataEnd, Trailer, Done, Malformed };
    State state = State::Off;
    uint64_t left = 0;
    bool sizeSeen = false;
    bool lineEmpty = true;

    void EndSizeLine();
};
