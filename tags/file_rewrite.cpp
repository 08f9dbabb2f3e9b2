// Replacing a range of a file in place: new space first, old bytes kept until the new ones are written.
#include "tags/file_rewrite.h"

#include <algorithm>
#include <vector>

#include "platform/file_io.h"

namespace {

// One XFile::Write carries at most this many bytes.
constexpr uint64_t kMaxWrite = uint64_t(1) << 30;

bool WriteAt(XFile& file, int64_t offset, const uint8_t* bytes, uint64_t n) {
    if (!file.Seek(offset, platform::FILE_BEGIN)) return false;
    for (uint64_t done = 0; done < n;) {
        uint32_t chunk = uint32_t(std::min(n - done, kMaxWrite));
        if (!file.Write(bytes + done, chunk, XFile::kWriteAtCurrent)) return false;
        done += chunk;
    }
    return true;
}

// The n bytes at offset, or false (also for a short read).
bool ReadAt(XFile& file, int64_t offset, std::vector<uint8_t>& out, uint64_t n) {
    out.resize(n);
    if (!file.Seek(offset, platform::FILE_BEGIN)) return false;
    for (uint64_t done = 0; done < n;) {
        uint32_t chunk = uint32_t(std::min(n - done, kMaxWrite));
        bool failed = false;
        if (file.Read(out.data() + done, chunk, &failed) != chunk || failed) return false;
        done += chunk;
    }
    return true;
}

// Puts the kept bytes back at offset and the file back to size; best effort after a failure.
void Restore(XFile& file, int64_t offset, const std::vector<uint8_t>& kept, int64_t size) {
    WriteAt(file, offset, kept.data(), kept.size());
    file.SetSize(size);
}

bool ReplaceTail(XFile& file, int64_t from, int64_t size, const uint8_t* bytes, uint64_t n) {
    const uint64_t old = uint64_t(size - from);
    const uint64_t overlap = std::min(n, old);
    std::vector<uint8_t> kept;
    if (!ReadAt(file, from, kept, overlap)) return false;
    if (n > old && !WriteAt(file, size, bytes + old, n - old)) {
        file.SetSize(size);
        return false;
    }
    if (!WriteAt(file, from, bytes, overlap) || (n < old && !file.SetSize(from + int64_t(n)))) {
        Restore(file, from, kept, size);
        return false;
    }
    return true;
}

bool ReplaceInside(XFile& file, int64_t from, int64_t to, int64_t size, const uint8_t* bytes, uint64_t n) {
    const int64_t delta = int64_t(n) - (to - from);
    std::vector<uint8_t> kept;
    if (!ReadAt(file, from, kept, uint64_t(to - from))) return false;
    if (delta <= 0) {
        if (!WriteAt(file, from, bytes, n)) {
            Restore(file, from, kept, size);
            return false;
        }
        return delta == 0 || file.ShiftTail(to, delta);
    }
    if (!file.ShiftTail(to, delta)) return false;
    if (!WriteAt(file, from, bytes, n)) {
        // The old range still lies before the moved rest: put both back.
        if (WriteAt(file, from, kept.data(), kept.size())) file.ShiftTail(to + delta, -delta);
        return false;
    }
    return true;
}

}  // namespace

bool ReplaceFileRange(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n) {
    const int64_t size = file.Size();
    if (size < 0 || from < 0 || from > to || to > size) return false;
    if (n > 0 && !bytes) return false;
    if (n > uint64_t(INT64_MAX - size)) return false;
    return to == size ? ReplaceTail(file, from, size, bytes, n) : ReplaceInside(file, from, to, size, bytes, n);
}
