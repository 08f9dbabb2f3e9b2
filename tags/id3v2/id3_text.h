// Text inside ID3v2 frames: the four encodings, code-page conversions and frame strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tags/id3v2/id3_tag.h"

namespace id3parser {

// Encoding bytes of text-bearing frames.
constexpr uint8_t kEncodingAnsi = 0;     // the ANSI code page
constexpr uint8_t kEncodingUtf16 = 1;    // UTF-16, a byte order mark before every string
constexpr uint8_t kEncodingUtf16BE = 2;  // UTF-16 big-endian, no byte order mark
constexpr uint8_t kEncodingUtf8 = 3;

// Code pages by their Windows identifiers.
constexpr unsigned kCodePageAnsi = 0;
constexpr unsigned kCodePageLatin1 = 28591;
constexpr unsigned kCodePageUtf8 = 65001;

// Where getString goes on within one frame: strings passed and the offset of the next one
// (bytes for 8-bit encodings, 16-bit units for UTF-16) from the start of the text.
struct stringCursor {
    uint64_t count = 0;
    uint64_t pos = 0;
};

// Conversions into caller buffers; the last unit or byte is always 0. Return the length
// before the first 0.
uint64_t mbToWide(unsigned codePage, char16_t* buffer, uint64_t bufferUnits, const char* bytes,
                  uint64_t byteCount);
uint64_t wideToMb(unsigned codePage, char* buffer, uint64_t bufferBytes, const char16_t* units,
                  uint64_t unitCount);

// Each converts what comes before the first 0 within count.
std::string wideToCodePage(unsigned codePage, const char16_t* units, size_t count);
std::u16string codePageToWide(unsigned codePage, const char* bytes, size_t count);

std::string wideToUtf8(const std::u16string& units);
std::string latin1ToUtf8(const uint8_t* bytes, size_t count);
std::string ansiToUtf8(const uint8_t* bytes, size_t count);
std::string utf16leToUtf8(const char16_t* units, size_t count);
std::string utf16beToUtf8(const uint8_t* bytes, size_t unitCount);
std::string utf8ToAnsi(const std::string& utf8);
std::string utf8ToLatin1(const std::string& utf8);
std::u16string utf8ToWide(const std::string& utf8);

// True when the bytes before the first 0 survive a UTF-8 -> UTF-16 -> UTF-8 round trip.
bool isValidUtf8(const uint8_t* bytes, size_t count);
// Valid UTF-8 unchanged; otherwise parseError when strict, else taken as ANSI code page text.
std::string utf8OrAnsiToUtf8(bool strict, const uint8_t* bytes, size_t count);

// Decodes one string that starts at bytes; stops at its terminator.
void decodeText(std::string& out, uint8_t encoding, const uint8_t* bytes, size_t count, bool strict);

// String number index (0-based) of a text, TXXX, COMM or USLT frame; empty past the last.
void getString(const frame& f, bool strict, std::string& out, uint64_t index, stringCursor& cursor);
uint64_t stringCount(const frame& f);

// Body := 0x00, the text in the ANSI code page, 0x00.
void setAnsiText(frame& f, const std::string& utf8);
// Sizes the body to header + extra, writes the encoding and for COMM/USLT the language "eng".
size_t putEncodingHeader(frame& f, uint8_t encoding, size_t extra);
// Body := header + the text as the first terminated string (encodings 0, 1, 3; else writeError).
void setText(frame& f, const std::string& utf8, uint8_t encoding);
// Appends a further terminated string in the body's own encoding.
void appendText(frame& f, const std::string& utf8);

// The URL of a WXXX body: the ISO-8859-1 bytes after the description's terminator.
void urlAfterDescription(const frame& f, std::string& out);

}  // namespace id3parser
