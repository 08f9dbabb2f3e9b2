// Rewriting part of a user's file in place so that a failure leaves the file as it was.
#pragma once

#include <cstdint>

#include "common/xfile.h"

// Replaces bytes [from, to) of the file with the n given bytes; what follows `to` moves by
// the difference. Every tag writer goes through here, with the new bytes built in full
// beforehand:
// - a tail (`to` at the end of the file: APE and ID3v1 blocks) is rewritten without moving
//   anything: the part that grows the file is appended first, so a full disk shows before
//   an old byte is touched; then the old bytes are overwritten (a copy of them is kept); the
//   file is cut only after that write succeeded. On failure the kept bytes go back and the
//   file returns to its old size;
// - a range with bytes behind it (a leading ID3v2 tag) of the same size is overwritten in
//   place, likewise restored on failure; a smaller one is overwritten first and the rest
//   then moved down; a larger one first moves the rest up (the file is extended before
//   anything moves, XFile::ShiftTail), then is written. A move that fails part-way stops
//   there and the file is not cut.
// False for a range outside the file and on any failure.
bool ReplaceFileRange(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n);
