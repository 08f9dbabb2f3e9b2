// Byte stream over an XByteBuffer: positioned writes, seeks that extend with zeros, a text line reader.
#pragma once

#include <cstdint>

#include "common/xbytebuffer.h"
#include "common/xstring.h"

class XMemStream : public XByteBuffer {
public:
    // Writes n bytes at the position; the valid data then ends where the write ended.
    // A negative n is refused and changes nothing.
    bool Write(const void* source, int64_t n);
    // Mode 2 moves relative to the position; any other mode seeks to an absolute offset.
    bool Seek(int64_t offset, uint32_t mode);
    // CR, LF and CR LF end a line; each byte is widened alone with the ANSI code page.
    bool ReadLine(XString& target);

    uint64_t Position() const { return position; }

private:
    static constexpr uint32_t kSeekRelative = 2;

    uint64_t position = 0;

    bool NextByte(uint8_t& byte);
};
