// Growable block of raw bytes that separates its usable size from the count of valid bytes.
#pragma once

#include <cstdint>

// Allocates without throwing: a failed allocation leaves the buffer empty and is reported
// by Resize's result (or a null Data() after Assign).
class XByteBuffer {
public:
    XByteBuffer() = default;
    ~XByteBuffer() { Free(); }
    // A copy would free the same block twice.
    XByteBuffer(const XByteBuffer&) = delete;
    XByteBuffer& operator=(const XByteBuffer&) = delete;

    // A new block holds newSize + slack usable bytes; a block that is large enough is reused.
    bool Resize(uint64_t newSize, bool keep, bool zeroFill, uint64_t slack);
    void Assign(const void* bytes, uint64_t n);
    void Free();

    uint8_t* Data() const { return data; }
    uint64_t Size() const { return size; }
    uint64_t Capacity() const { return capacity; }
    uint64_t Length() const { return length; }
    // The valid length never exceeds the usable size.
    void SetLength(uint64_t n) { length = n < size ? n : size; }

private:
    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t capacity = 0;
    uint64_t length = 0;

    void ClampLength();
};
