// Rendering ID3v2.3 and 2.4 tags, the v2.3 downgrade, and picture and MCDI frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tags/id3v2/id3_tag.h"

namespace id3parser {

// Renders a v2.3 or v2.4 tag: header, frames, padding. Throws writeError (or overflow_error
// for a size beyond 32 bits) before anything reaches out.
void write(const tag& t, streamOut& out, uint64_t available, uint64_t maxPadding, uint64_t granularity);

bool needsUnsync(const uint8_t* bytes, size_t length);
// One v2.4 frame; returns whether it was written unsynchronised.
bool writeFrame24(const frame& f, streamOut& out);

// Keeps the frames keepFor23 accepts: every frame with a v2.3 ID, text re-encoded for v2.3.
void convertTo23(tag& t);
bool keepFor23(frame& f);
void downgradeText23(frame& f);

// 0 for a frame other than APIC, a malformed body or a stored type of 21 or more.
uint8_t pictureType(const frame& f);
std::string pictureDescription(const frame& f);
void parsePictureDescription(std::string& out, const uint8_t* body, size_t length);
// data points into body (no copy).
void parsePicture(const uint8_t* body, size_t length, uint8_t& type, const uint8_t*& data,
                  size_t& dataLength);
void makePicture(frame& f, uint8_t type, const std::string& mime, const std::string& description,
                 const uint8_t* data, size_t length);

size_t removeMCDI(tag& t);
// Stable: other frames, then front covers (type 3), then every other picture.
void movePicturesLast(tag& t);

}  // namespace id3parser
