// Replacing a range of a file in place: new space first, old bytes kept until the new ones are
// written, and every step undone in reverse when a later one fails.
#include "tags/file_rewrite.h"

#include <algorithm>

#include "platform/file_io.h"
#include "platform/last_error.h"

namespace {

// One XFile::Write carries at most this many bytes.
constexpr uint64_t kMaxWrite = uint64_t(1) << 30;
// A move goes in chunks that start small, so that a short move stays cheap, and double up to
// kMaxMoveChunk, so that the audio of a large file moves in few calls.
constexpr uint32_t kFirstMoveChunk = 65536;
constexpr uint32_t kMaxMoveChunk = 4u << 20;

// How a change that met a failure ended.
enum class Outcome { kDone, kRestored, kLost };

// The file of one change, and whether a call that can alter it (a write or a resize) was made:
// until then a failure, and a failed undo, leave the file as it was. error: the code of the first
// such call that failed (a full disk, say), for the error line.
struct Target {
    XFile& file;
    bool altered = false;
    platform::DWORD error = 0;
};

// Keeps the code a failed call left; the slot is cleared before each call, so no older code is
// taken for its cause.
bool Noted(Target& t, bool ok) {
    if (!ok && t.error == 0) t.error = platform::GetLastError();
    return ok;
}

bool WriteAt(Target& t, int64_t offset, const uint8_t* bytes, uint64_t n) {
    if (n == 0) return true;  // a range that only goes: nothing written yet
    if (!t.file.Seek(offset, platform::FILE_BEGIN)) return false;
    t.altered = true;
    for (uint64_t done = 0; done < n;) {
        uint32_t chunk = uint32_t(std::min(n - done, kMaxWrite));
        platform::SetLastError(0);
        if (!Noted(t, t.file.Write(bytes + done, chunk, XFile::kWriteAtCurrent))) return false;
        done += chunk;
    }
    return true;
}

bool WriteAt(Target& t, int64_t offset, const std::vector<uint8_t>& bytes) {
    return WriteAt(t, offset, bytes.data(), bytes.size());
}

bool Resize(Target& t, int64_t size) {
    t.altered = true;
    platform::SetLastError(0);
    return Noted(t, t.file.SetSize(size));
}

// A write made to put bytes back: when it fails, bytes that are already there (the failed
// write never reached them) count as put back.
bool PutBack(Target& t, int64_t offset, const std::vector<uint8_t>& bytes) {
    if (WriteAt(t, offset, bytes)) return true;
    std::vector<uint8_t> there(bytes.size());
    return t.file.ReadAt(offset, there.data(), there.size()) == ReadResult::kRead && there == bytes;
}

// Cuts or extends only when the size differs, so a restore does not depend on a call it
// does not need.
bool SizeTo(Target& t, int64_t size) { return t.file.Size() == size || Resize(t, size); }

// Where a move stopped: the source bytes [movedBegin, movedEnd) are at +delta; the chunk read
// last (when `held`) is the original content of [heldAt, heldAt + size).
struct MoveProgress {
    int64_t movedBegin, movedEnd;
    bool held = false;
    int64_t heldAt = 0;
    std::vector<uint8_t> chunk;
};

// Moves [begin, end) by delta: upwards from the back, downwards from the front, so no byte
// is overwritten before it has been read. A move that restores writes with PutBack.
bool Move(Target& t, int64_t begin, int64_t end, int64_t delta, MoveProgress& p, bool restoring) {
    p.movedBegin = p.movedEnd = delta > 0 ? end : begin;
    for (uint32_t size = kFirstMoveChunk; p.movedEnd - p.movedBegin < end - begin;
         size = std::min(size * 2, kMaxMoveChunk)) {
        const int64_t left = end - begin - (p.movedEnd - p.movedBegin);
        const uint32_t n = uint32_t(std::min<int64_t>(left, size));
        const int64_t source = delta > 0 ? p.movedBegin - n : p.movedEnd;
        p.held = false;
        p.chunk.resize(n);
        if (t.file.ReadAt(source, p.chunk.data(), n) != ReadResult::kRead) return false;
        p.held = true;
        p.heldAt = source;
        if (!(restoring ? PutBack(t, source + delta, p.chunk) : WriteAt(t, source + delta, p.chunk)))
            return false;
        p.held = false;
        if (delta > 0) p.movedBegin = source; else p.movedEnd = source + n;
    }
    return true;
}

bool MoveBack(Target& t, int64_t begin, int64_t end, int64_t delta) {
    MoveProgress p;
    return Move(t, begin + delta, end + delta, -delta, p, true);
}

// A move that either completes or puts every byte it touched back.
Outcome MoveOrRestore(Target& t, int64_t begin, int64_t end, int64_t delta) {
    MoveProgress p;
    if (Move(t, begin, end, delta, p, false)) return Outcome::kDone;
    // A write of the chunk in flight may have hit its own source; it is in memory.
    if (p.held && !PutBack(t, p.heldAt, p.chunk)) return Outcome::kLost;
    return MoveBack(t, p.movedBegin, p.movedEnd, delta) ? Outcome::kRestored : Outcome::kLost;
}

Outcome Restored(bool ok) { return ok ? Outcome::kRestored : Outcome::kLost; }

Outcome ReplaceTail(Target& t, int64_t from, int64_t size, const uint8_t* bytes, uint64_t n,
                    const std::vector<uint8_t>& before) {
    const uint64_t old = before.size();
    const uint64_t overlap = std::min(n, old);
    if (n > old && !WriteAt(t, size, bytes + old, n - old)) return Restored(SizeTo(t, size));
    if (!WriteAt(t, from, bytes, overlap) || (n < old && !Resize(t, from + int64_t(n))))
        return Restored(PutBack(t, from, before) && SizeTo(t, size));
    return Outcome::kDone;
}

Outcome ReplaceInside(Target& t, int64_t from, int64_t to, int64_t size, const uint8_t* bytes, uint64_t n,
                      const std::vector<uint8_t>& before) {
    const int64_t delta = int64_t(n) - (to - from);
    if (delta <= 0) {
        // The new bytes fit in the old range: written first, then the rest comes down.
        if (!WriteAt(t, from, bytes, n)) return Restored(PutBack(t, from, before));
        if (delta == 0) return Outcome::kDone;
        const Outcome moved = MoveOrRestore(t, to, size, delta);
        if (moved == Outcome::kLost) return moved;
        if (moved == Outcome::kRestored) return Restored(PutBack(t, from, before));
        if (Resize(t, size + delta)) return Outcome::kDone;
        return Restored(MoveBack(t, to, size, delta) && PutBack(t, from, before));
    }
    // New space first: a full disk shows before anything moved.
    if (!Resize(t, size + delta)) return Restored(SizeTo(t, size));
    const Outcome moved = MoveOrRestore(t, to, size, delta);
    if (moved != Outcome::kDone) return Restored(moved == Outcome::kRestored && SizeTo(t, size));
    if (WriteAt(t, from, bytes, n)) return Outcome::kDone;
    return Restored(MoveBack(t, to, size, delta) && PutBack(t, from, before) && SizeTo(t, size));
}

// `before` holds the bytes [from, to) as they are now.
Outcome ReplaceKnown(Target& t, int64_t from, int64_t size, const uint8_t* bytes, uint64_t n,
                     const std::vector<uint8_t>& before) {
    const int64_t to = from + int64_t(before.size());
    return to == size ? ReplaceTail(t, from, size, bytes, n, before)
                      : ReplaceInside(t, from, to, size, bytes, n, before);
}

}  // namespace

bool RewriteTransaction::Replace(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n) {
    failureCode_ = 0;
    if (damaged_) return false;
    const int64_t size = file.Size();
    if (size < 0 || from < 0 || from > to || to > size) return false;
    if (n > 0 && !bytes) return false;
    if (n > uint64_t(INT64_MAX - size)) return false;
    Change change{&file, from, std::vector<uint8_t>(size_t(to - from)), std::vector<uint8_t>(bytes, bytes + n)};
    Target target{file};
    if (target.file.ReadAt(from, change.before.data(), change.before.size()) != ReadResult::kRead) return false;
    const Outcome outcome = ReplaceKnown(target, from, size, bytes, n, change.before);
    failureCode_ = outcome == Outcome::kDone ? 0 : target.error;
    if (outcome == Outcome::kLost && target.altered) damaged_ = true;
    if (outcome != Outcome::kDone) return false;
    done_.push_back(std::move(change));
    return true;
}

bool RewriteTransaction::Undo() {
    while (!damaged_ && !done_.empty()) {
        Change& change = done_.back();
        const int64_t size = change.file->Size();
        Target target{*change.file};
        const bool undone = size >= 0 && ReplaceKnown(target, change.from, size, change.before.data(),
                                                      change.before.size(), change.after) == Outcome::kDone;
        if (!undone) damaged_ = true;
        done_.pop_back();
    }
    return !damaged_;
}

bool ReplaceFileRange(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n) {
    RewriteTransaction transaction;
    return transaction.Replace(file, from, to, bytes, n);
}
