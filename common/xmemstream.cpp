// XMemStream: write, seek and the line reader.
#include "common/xmemstream.h"

#include <algorithm>
#include <cstring>

#include "platform/codepage.h"

namespace {

// Two thirds of n, exactly, without overflowing n * 2.
uint64_t TwoThirds(uint64_t n) { return n / 3 * 2 + n % 3 * 2 / 3; }

}  // namespace

bool XMemStream::Write(const void* source, int64_t n) {
    // A negative count would wrap into a huge request whose failure frees the content.
    if (n < 0) return false;
    const uint8_t* ownBlock = Data();  // a source inside the old block would not survive a move
    uint64_t end = position + uint64_t(n);
    if (!Resize(end, true, false, TwoThirds(end))) return false;
    if (source != ownBlock) {
        uint64_t p = std::min(position, Size());
        std::memcpy(Data() + p, source, std::min(uint64_t(n), Size() - p));
    }
    position = end;
    SetLength(end);
    return true;
}

bool XMemStream::Seek(int64_t offset, uint32_t mode) {
    int64_t target = mode == kSeekRelative ? int64_t(uint64_t(offset) + position) : offset;
    if (target < 0) target = 0;
    uint64_t oldLength = Length();
    if (uint64_t(target) > oldLength) {
        if (!Resize(uint64_t(target), true, false, TwoThirds(uint64_t(target)))) return false;
        std::memset(Data() + oldLength, 0, uint64_t(target) - oldLength);
        SetLength(uint64_t(target));
    }
    position = uint64_t(target);
    return true;
}

bool XMemStream::NextByte(uint8_t& byte) {
    position = std::min(position, Length());
    if (!Data() || position == Length()) return false;
    byte = Data()[position++];
    return true;
}

bool XMemStream::ReadLine(XString& target) {
    target = u"";
    uint8_t byte;
    while (NextByte(byte)) {
        if (byte == '\n') return true;
        if (byte == '\r') {
            if (!NextByte(byte)) break;
            if (byte != '\n') Seek(-1, kSeekRelative);
            return true;
        }
        char narrow = char(byte);
        char16_t wide[3] = {};
        int units = platform::MultiByteToWideChar(platform::CP_ACP, 0, &narrow, 1, wide, 2);
        if (units > 0) target.Cat(wide);  // a NUL byte widens to a terminator and adds nothing
    }
    return !target.IsEmpty();
}
