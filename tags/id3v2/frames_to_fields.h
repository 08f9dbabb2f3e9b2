// ID3v2 frames to named fields: the field map, the tables both directions share, the frame readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tags/id3v2/id3_tag.h"

namespace id3parser {

// Keys compare as terminated strings, 'A'..'Z' folded to lower case, bytes as signed 8-bit numbers.
bool ciLess(std::string_view a, std::string_view b);
bool ciEqual(std::string_view a, std::string_view b);
// Whether text begins with the whole of prefix, under the same folding.
bool ciStartsWith(std::string_view text, std::string_view prefix);

struct ciLessOrder {
    bool operator()(const std::string& a, const std::string& b) const { return ciLess(a, b); }
};

// Field name (UTF-8) -> its values (UTF-8), in key order; an entry keeps its first spelling.
using fieldMap = std::map<std::string, std::vector<std::string>, ciLessOrder>;

void addFieldValue(fieldMap& map, const std::string& name, const std::string& value);
void setFieldValue(fieldMap& map, const std::string& name, const std::string& value);
std::vector<std::string>& fieldValues(fieldMap& map, const std::string& name);
bool hasField(const fieldMap& map, const std::string& name);
void eraseField(fieldMap& map, const std::string& name);

// Tables shared with the writing direction.
inline constexpr std::string_view dateMasks[] = {
    "####", "####-##", "####-##-##", "####-##-##T##", "####-##-##T##:##", "####-##-##T##:##:##"};
inline constexpr std::string_view slashListNames = "Soloist;SoloistSort;Soloists;SoloistsSort;ConductorSort";
inline constexpr std::string_view replayGainKeys[] = {"replaygain_track_gain", "replaygain_track_peak",
                                                      "replaygain_album_gain", "replaygain_album_peak"};
// POPM byte of the ratings 0 to 10; reading takes the smallest index whose entry is at least the byte.
inline constexpr uint8_t ratingTable[11] = {0x00, 0x00, 0x01, 0x20, 0x40, 0x60,
                                            0x80, 0xA0, 0xC4, 0xE4, 0xFF};

// '#' in mask stands for one ASCII digit; every other mask byte must match itself.
bool matchesMask(std::string_view text, std::string_view mask);
bool isDateString(std::string_view text);
bool isDateOrInterval(std::string_view text);
bool isSlashListField(std::string_view name);
bool isReplayGainKey(std::string_view name);
// Removes one trailing "[digits]"; true when it did.
bool stripIndexSuffix(std::string& text);
// Leading white space, optional sign, digits; clamped to the int32 range instead of wrapping.
int32_t parseDecimalSaturating(std::string_view text);

// Frame readers; strict is handed to every text decode.
std::string frameFirstString(const frame& f, bool strict);
void readTextField(bool strict, const frame& f, fieldMap& map, const std::string& name);
void readUrlField(const frame& f, fieldMap& map, const std::string& name);
void readMultiTextField(bool strict, const frame& f, fieldMap& map, const std::string& name, int32_t version);
void addSplitValues(const std::string& name, std::string_view text, fieldMap& map);
void readTYER(bool strict, const frame& f, fieldMap& map);
void readTDAT(bool strict, const frame& f, fieldMap& map);
void readCOMM(bool strict, const frame& f, fieldMap& map);
void readUSLT(bool strict, const frame& f, fieldMap& map);
void readTCON(bool strict, const frame& f, fieldMap& map, int32_t version);
void readGenreString(std::string_view text, fieldMap& map, int32_t version);
bool genreFromCode(std::string_view token, std::string& out);
// prefix is null for TXXX and "User defined URL link" for WXXX.
void readTXXX(bool strict, const frame& f, fieldMap& map, const char* prefix, bool isUrl, int32_t version);
void readPOPM(const frame& f, fieldMap& map);

// Adds the fields of one frame; version is the tag's major version; throws parseError.
void readFrameFields(const frame& f, int32_t version, fieldMap& map, bool strict);
// Adds the fields of every frame; a damaged frame costs only its own fields.
void framesToFields(const tag& t, fieldMap& map);
// The same over frames read in version (opaque frames give nothing).
void readFields(const std::vector<frame>& frames, int32_t version, fieldMap& map);
// The field a frame gives its values to, named as the readers name it, whether or not the frame
// gives one; empty for a frame of no field, or one whose description cannot be read.
std::string frameFieldKey(const frame& f);

}  // namespace id3parser
