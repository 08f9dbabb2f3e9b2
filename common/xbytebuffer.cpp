// XByteBuffer: resize with slack and reuse, assignment, release.
#include "common/xbytebuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

void XByteBuffer::ClampLength() { length = std::min(length, size); }

bool XByteBuffer::Resize(uint64_t newSize, bool keep, bool zeroFill, uint64_t slack) {
    if (capacity == 0 || capacity < newSize) {
        uint64_t usable = newSize + slack;
        bool wrapped = usable < newSize;  // such a block cannot exist: fail like the allocator would
        uint64_t bytes = usable == 0 ? 1 : usable;
        auto* block = wrapped ? nullptr : static_cast<uint8_t*>(std::malloc(bytes));
        if (keep && data && block) std::memcpy(block, data, std::min(size, bytes));
        std::free(data);
        data = block;
        size = block ? usable : 0;
        capacity = block ? bytes : 0;
    } else {
        size = newSize;
    }
    if (zeroFill && data) std::memset(data, 0, size);
    ClampLength();
    return data != nullptr;
}

void XByteBuffer::Assign(const void* bytes, uint64_t n) {
    if (capacity == 0 || capacity < n) {
        uint64_t allocated = std::max<uint64_t>(n, 1);
        auto* block = static_cast<uint8_t*>(std::malloc(allocated));
        // Copy before the old block goes: the bytes may come from it.
        if (block && bytes) std::memcpy(block, bytes, n);
        std::free(data);
        data = block;
        if (!block) {
            Free();
            return;
        }
        capacity = allocated;
        size = n;
    } else {
        size = n;
        if (bytes) std::memmove(data, bytes, n);
    }
    length = n;
}

void XByteBuffer::Free() {
    std::free(data);
    data = nullptr;
    size = 0;
    capacity = 0;
    length = 0;
}
