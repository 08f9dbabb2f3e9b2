// Named fields to ID3v2.3/2.4 frames, keeping every old frame whose fields did not change.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tags/id3v2/frames_to_fields.h"
#include "tags/id3v2/id3_tag.h"

namespace id3parser {

struct writeOptions {
    uint8_t textEncoding = 0;  // 0 ANSI code page, 1 UTF-16 with BOM, 3 UTF-8; 2 is written as 1
    uint8_t yearAsIs = 0;      // non-zero: a v2.3 "Year" goes whole into TYER, no TDAT
    uint8_t noRating = 0;      // non-zero: no POPM; "Rating" leaves as a user-defined text frame
};

// What every frame writer of one call works with.
struct writeContext {
    uint8_t encoding = 0;  // effective: v2.3 knows only 0 and 1
    uint8_t yearAsIs = 0;
    uint8_t noRating = 0;
    int32_t version = 3;
};

// Field names, compared as the map's keys are.
using fieldNames = std::set<std::string, ciLessOrder>;

// Replaces the tag's frames by the new frames in write order, then the kept old ones. A version
// other than 3 or 4 becomes 3. The caller's map is not changed. A field in named (one the caller
// wrote or deleted) replaces all of its old frames, even where the map holds what they gave.
void fieldsToFrames(tag& t, const fieldMap& map, const writeOptions& options, const fieldNames& named = {});

// Frame writers: a writer that writes its field erases it from the working map.
void writeTextField(const char* name, uint32_t id, fieldMap& map, tag& t, bool isUrl, const writeContext& context);
void writeMultiTextField(const char* name, uint32_t id, fieldMap& map, tag& t, const writeContext& context);
void writeJoinedTextField(const char* name, uint32_t id, fieldMap& map, tag& t, const writeContext& context);
void writeLyrics(fieldMap& map, tag& t, const writeContext& context);
void writeGenre(fieldMap& map, tag& t, const writeContext& context);
void writeYear23(fieldMap& map, tag& t, const writeContext& context);
void writeTORY(fieldMap& map, tag& t);
void writeDateFrame(const char* name, uint32_t id, fieldMap& map, tag& t);
void writeNumberPair(const char* name, uint32_t id, fieldMap& map, tag& t);
void writePOPM(fieldMap& map, tag& t);
void writeOtherField(const fieldMap::value_type& entry, tag& t, const writeContext& context);
bool writeSlashListTXXX(const fieldMap::value_type& entry, tag& t, const writeContext& context);

// Keep-unchanged merge, per field: the old frames of every field whose values the map still holds
// unchanged (or that gives no field) stay as they are, in their order, and those fields leave the
// map; every frame of a changed, removed or named field goes. version is the one the frames were
// read in.
void selectUnchangedFrames(std::vector<frame>& candidates, int32_t version, fieldMap& map,
                           const fieldNames& named = {});

}  // namespace id3parser
