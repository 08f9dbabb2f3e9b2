// Rewriting ranges of a user's file in place so that a failure leaves the file as it was.
#pragma once

#include <cstdint>
#include <vector>

#include "common/xfile.h"
#include "platform/win32_types.h"

// The changes of one tag operation on one file, undone together when a later one fails.
// Each change replaces bytes [from, to) with n new bytes, built in full beforehand; what
// follows `to` moves by the difference:
// - a tail (`to` at the end of the file: APE and ID3v1 blocks) is rewritten without moving
//   anything: the part that grows the file is appended first, so a full disk shows before an
//   old byte is touched; the file is cut only after the new bytes are in;
// - a range with bytes behind it (a leading ID3v2 tag) of the same size is overwritten in
//   place; a smaller one is written first and the rest then moved down, then the file is cut;
//   a larger one first extends the file, moves the rest up, then is written.
// Any failed or short read, write, seek or cut undoes what the change did: moved chunks go
// back, the extension is cut, overwritten bytes (kept in memory) are written again.
class RewriteTransaction {
public:
    RewriteTransaction() = default;
    RewriteTransaction(const RewriteTransaction&) = delete;
    RewriteTransaction& operator=(const RewriteTransaction&) = delete;

    // True when the change is complete. False for a range outside the file and on any
    // failure, after which the file is as before this change (unless Damaged()).
    bool Replace(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n);
    // Undoes every completed change, newest first, through the XFile each was made with
    // (they must still be open). False when the file could not be restored.
    bool Undo();
    // A failure, or an undo, left the file in neither its old nor its intended state.
    bool Damaged() const { return damaged_; }
    // The error code of the write or resize that made the last Replace fail; 0 when it did not
    // fail or the call gave none.
    platform::DWORD FailureCode() const { return failureCode_; }

private:
    struct Change {
        XFile* file;
        int64_t from;
        std::vector<uint8_t> before;  // the bytes [from, to) that were replaced
        std::vector<uint8_t> after;   // the bytes that replaced them
    };
    std::vector<Change> done_;
    bool damaged_ = false;
    platform::DWORD failureCode_ = 0;
};

// One change as a transaction of its own.
bool ReplaceFileRange(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n);
