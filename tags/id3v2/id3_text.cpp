// Text encodings of ID3v2 frames, code-page conversions and the strings of text frames.
#include "tags/id3v2/id3_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/codepage.h"

namespace id3parser {
namespace {

// Turns the text bytes of ID3v2 frames into UTF-8 strings and back, with UTF-16 as the step
// between UTF-8 and the 8-bit code pages. Reading goes from getString, which finds a string inside
// the body, to decodeText, which picks the decoder by the encoding byte. Writing goes from setText
// or appendText through encodeString into the body. A malformed body raises parseError, an
// encoding that setText cannot write raises writeError. Nothing is remembered here between calls:
// progress through a frame lives in the caller's stringCursor.
constexpr uint8_t kBomLE[2] = {0xFF, 0xFE};
constexpr size_t kMaxTerminators = 1024;

// The platform converter takes int lengths; longer input is cut (frames stay far below).
int clampLength(uint64_t n) { return int(std::min<uint64_t>(n, INT_MAX)); }

// memchr is skipped for a count of 0, so an empty range may come with a null pointer.
size_t boundedLength(const uint8_t* bytes, size_t count) {
    const void* zero = count ? std::memchr(bytes, 0, count) : nullptr;
    return zero ? size_t(static_cast<const uint8_t*>(zero) - bytes) : count;
}

size_t boundedLength(const char16_t* units, size_t count) {
    size_t n = 0;
    while (n < count && units[n] != 0) ++n;
    return n;
}

// Units before the first zero unit, little-endian (a byte pair is zero in either order).
size_t unitsBeforeZero(const uint8_t* bytes, size_t units) {
    size_t n = 0;
    while (n < units && (bytes[2 * n] | bytes[2 * n + 1]) != 0) ++n;
    return n;
}

// Builds each unit from two single bytes, so the text may start at an odd address. The caller
// guarantees 2 * units readable bytes.
std::u16string unitsLE(const uint8_t* bytes, size_t units) {
    std::u16string out(units, u'\0');
    for (size_t i = 0; i < units; ++i) out[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return out;
}

bool isCommOrUslt(uint32_t id) { return id == frameId("COMM") || id == frameId("USLT"); }

// COMM and USLT hold three language bytes behind the encoding byte, so their strings start at
// offset 4 instead of 1.
size_t textHeaderLength(const frame& f) { return isCommOrUslt(f.id) ? 4 : 1; }

bool isWide(uint8_t encoding) { return encoding == kEncodingUtf16 || encoding == kEncodingUtf16BE; }

// One terminated string in a writable encoding (0, 1 or 3); false for any other.
bool encodeString(uint8_t encoding, const std::string& utf8, std::vector<uint8_t>& out) {
    if (encoding == kEncodingAnsi) {
        std::string ansi = utf8ToAnsi(utf8);
        out.insert(out.end(), ansi.begin(), ansi.end());
        out.push_back(0);
    } else if (encoding == kEncodingUtf16) {
        std::u16string wide = utf8ToWide(utf8);
        // The mark goes before every string, also an appended one, because decodeText looks for it
        // at the start of each. "A" becomes FF FE 41 00 00 00.
        out.insert(out.end(), kBomLE, kBomLE + 2);
        for (char16_t u : wide) {
            out.push_back(uint8_t(u));
            out.push_back(uint8_t(u >> 8));
        }
        out.push_back(0);
        out.push_back(0);
    } else if (encoding == kEncodingUtf8) {
        out.insert(out.end(), utf8.begin(), utf8.end());
        out.push_back(0);
    } else {
        return false;
    }
    return true;
}

}  // namespace

uint64_t mbToWide(unsigned codePage, char16_t* buffer, uint64_t bufferUnits, const char* bytes,
                  uint64_t byteCount) {
    if (bufferUnits == 0) return 0;
    std::fill(buffer, buffer + bufferUnits, u'\0');
    // A failed conversion gives nothing, whatever part of it the system left in the buffer.
    if (byteCount > 0 && platform::MultiByteToWideChar(codePage, 0, bytes, clampLength(byteCount), buffer,
                                                       clampLength(bufferUnits)) == 0)
        std::fill(buffer, buffer + bufferUnits, u'\0');
    // Input that fills the buffer brings no 0 of its own, so the last unit is given up for one.
    buffer[bufferUnits - 1] = 0;
    return boundedLength(buffer, bufferUnits);
}

uint64_t wideToMb(unsigned codePage, char* buffer, uint64_t bufferBytes, const char16_t* units,
                  uint64_t unitCount) {
    if (bufferBytes == 0) return 0;
    std::fill(buffer, buffer + bufferBytes, '\0');
    if (unitCount > 0 && platform::WideCharToMultiByte(codePage, 0, units, clampLength(unitCount), buffer,
                                                       clampLength(bufferBytes), nullptr, nullptr) == 0)
        std::fill(buffer, buffer + bufferBytes, '\0');
    buffer[bufferBytes - 1] = 0;
    return boundedLength(reinterpret_cast<const uint8_t*>(buffer), bufferBytes);
}

// Asks the converter for the size first, then converts into a buffer of that size. If the sizing
// call fails, need is 0, the buffer holds one byte and the result is an empty string.
std::string wideToCodePage(unsigned codePage, const char16_t* units, size_t count) {
    size_t n = boundedLength(units, count);
    if (n == 0) return {};
    int need = platform::WideCharToMultiByte(codePage, 0, units, clampLength(n), nullptr, 0, nullptr,
                                             nullptr);
    // The extra byte takes the closing 0 that wideToMb forces into the last place; without it the
    // final character would lose a byte.
    std::vector<char> buffer(size_t(need) + 1);
    uint64_t length = wideToMb(codePage, buffer.data(), buffer.size(), units, n);
    return std::string(buffer.data(), length);
}

std::u16string codePageToWide(unsigned codePage, const char* bytes, size_t count) {
    size_t n = boundedLength(reinterpret_cast<const uint8_t*>(bytes), count);
    if (n == 0) return {};
    int need = platform::MultiByteToWideChar(codePage, 0, bytes, clampLength(n), nullptr, 0);
    // One unit more than needed, for the 0 that mbToWide writes last.
    std::vector<char16_t> buffer(size_t(need) + 1);
    uint64_t length = mbToWide(codePage, buffer.data(), buffer.size(), bytes, n);
    return std::u16string(buffer.data(), length);
}

std::string wideToUtf8(const std::u16string& units) {
    return wideToCodePage(kCodePageUtf8, units.data(), units.size());
}

std::string latin1ToUtf8(const uint8_t* bytes, size_t count) {
    return wideToUtf8(codePageToWide(kCodePageLatin1, reinterpret_cast<const char*>(bytes), count));
}

std::string ansiToUtf8(const uint8_t* bytes, size_t count) {
    return wideToUtf8(codePageToWide(kCodePageAnsi, reinterpret_cast<const char*>(bytes), count));
}

std::string utf16leToUtf8(const char16_t* units, size_t count) {
    return wideToCodePage(kCodePageUtf8, units, count);
}

std::string utf16beToUtf8(const uint8_t* bytes, size_t unitCount) {
    std::u16string units(unitCount, u'\0');
    for (size_t i = 0; i < unitCount; ++i) units[i] = char16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    return utf16leToUtf8(units.data(), units.size());
}

std::string utf8ToAnsi(const std::string& utf8) {
    std::u16string wide = utf8ToWide(utf8);
    return wideToCodePage(kCodePageAnsi, wide.data(), wide.size());
}

std::string utf8ToLatin1(const std::string& utf8) {
    std::u16string wide = utf8ToWide(utf8);
    return wideToCodePage(kCodePageLatin1, wide.data(), wide.size());
}

std::u16string utf8ToWide(const std::string& utf8) {
    return codePageToWide(kCodePageUtf8, utf8.data(), utf8.size());
}

bool isValidUtf8(const uint8_t* bytes, size_t count) {
    size_t n = boundedLength(bytes, count);
    // A bad sequence does not come back as the same bytes. A lone E9, for example, is not UTF-8
    // and cannot return as E9, so the size or the bytes differ.
    std::u16string wide = codePageToWide(kCodePageUtf8, reinterpret_cast<const char*>(bytes), n);
    std::string back = wideToUtf8(wide);
    return back.size() == n && std::memcmp(back.data(), bytes, n) == 0;
}

std::string utf8OrAnsiToUtf8(bool strict, const uint8_t* bytes, size_t count) {
    size_t n = boundedLength(bytes, count);
    if (isValidUtf8(bytes, n)) return std::string(reinterpret_cast<const char*>(bytes), n);
    if (strict) throw parseError();
    return ansiToUtf8(bytes, n);
}

void decodeText(std::string& out, uint8_t encoding, const uint8_t* bytes, size_t count, bool strict) {
    switch (encoding) {
    case kEncodingAnsi: {
        size_t n = boundedLength(bytes, count);
        // Strict mode accepts only ASCII here, since the meaning of bytes from 0x80 up depends on
        // the system's code page.
        if (strict && std::any_of(bytes, bytes + n, [](uint8_t b) { return b >= 0x80; }))
            throw parseError();
        out = ansiToUtf8(bytes, n);
        return;
    }
    case kEncodingUtf16: {
        // An odd last byte is no unit and is ignored.
        size_t units = count / 2;
        if (units > 0 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
            // The byte order mark takes one of the units, so units - 1 remain behind it.
            std::u16string text = unitsLE(bytes + 2, unitsBeforeZero(bytes + 2, units - 1));
            out = utf16leToUtf8(text.data(), text.size());
        } else if (units > 0 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
            out = utf16beToUtf8(bytes + 2, unitsBeforeZero(bytes + 2, units - 1));
        } else if (strict) {
            throw parseError();
        } else {
            // Without a mark the lenient reading assumes little-endian.
            std::u16string text = unitsLE(bytes, unitsBeforeZero(bytes, units));
            out = utf16leToUtf8(text.data(), text.size());
        }
        return;
    }
    case kEncodingUtf16BE:
        out = utf16beToUtf8(bytes, unitsBeforeZero(bytes, count / 2));
        return;
    case kEncodingUtf8:
        out = utf8OrAnsiToUtf8(strict, bytes, boundedLength(bytes, count));
        return;
    default:
        throw parseError();
    }
}

// Walks terminators from the cursor up to string number index and decodes from there. Keeping one
// cursor for rising indexes avoids rescanning the frame. With encoding 3 and the text "ab", 0,
// "cd", 0, index 1 stops at pos 3 and gives "cd". A cursor belongs to one frame body and must be
// reset when that body changes.
void getString(const frame& f, bool strict, std::string& out, uint64_t index, stringCursor& cursor) {
    const size_t header = textHeaderLength(f);
    if (f.body.size() < header) throw parseError();
    const uint8_t encoding = f.body[0];
    const uint8_t* area = f.body.data() + header;
    const size_t areaBytes = f.body.size() - header;
    const size_t unit = isWide(encoding) ? 2 : 1;
    const uint64_t units = areaBytes / unit;
    // A wide terminator is two zero bytes on a unit boundary; testing single bytes would stop
    // inside an ordinary letter such as 41 00.
    auto isZero = [&](uint64_t pos) {
        return unit == 1 ? area[pos] == 0 : (area[2 * pos] | area[2 * pos + 1]) == 0;
    };

    // The cursor moves only forward, so an earlier string means starting over.
    if (cursor.count > index) cursor = stringCursor{};
    while (cursor.count < index && cursor.pos < units) {
        if (!isZero(cursor.pos++)) continue;
        ++cursor.count;  // a run of terminators is one separator
        while (cursor.pos < units && isZero(cursor.pos)) ++cursor.pos;
    }
    // The text ended before enough separators were seen. The cursor stays at the end, where a
    // later call with a higher index finishes at once.
    if (cursor.count < index) {
        out.clear();
        return;
    }
    // pos counts units, so it is scaled to bytes before it is used as an offset.
    const size_t offset = size_t(cursor.pos) * unit;
    decodeText(out, encoding, area + offset, areaBytes - offset, strict);
}

// Counts terminators, plus one for a last string that has none: "a", 0, "b" and "a", 0, "b", 0
// both give 2.
uint64_t stringCount(const frame& f) {
    const size_t header = textHeaderLength(f);
    if (f.body.size() < header) throw parseError();
    const uint8_t encoding = f.body[0];
    const uint8_t* area = f.body.data() + header;
    const size_t areaBytes = f.body.size() - header;
    if (isWide(encoding)) return countUtf16Strings(area, areaBytes);
    // Encodings 1 and 2 have already returned, so this refuses just the unknown values above 3.
    if (encoding > kEncodingUtf8) throw parseError();
    if (areaBytes == 0) return 0;
    uint64_t count = 0;
    for (size_t i = 0; i < areaBytes; ++i)
        if (area[i] == 0 && ++count > kMaxTerminators) throw parseError();
    if (area[areaBytes - 1] != 0) ++count;
    return count;
}

void setAnsiText(frame& f, const std::string& utf8) {
    std::string ansi = utf8ToAnsi(utf8);
    f.body.assign(1, kEncodingAnsi);
    f.body.insert(f.body.end(), ansi.begin(), ansi.end());
    f.body.push_back(0);
}

size_t putEncodingHeader(frame& f, uint8_t encoding, size_t extra) {
    const size_t header = textHeaderLength(f);
    // The old body is wiped, language included; a caller that wants to keep the language must copy
    // it back afterwards, as downgradeText23 does.
    f.body.assign(header + extra, 0);
    f.body[0] = encoding;
    if (header == 4) std::memcpy(&f.body[1], "eng", 3);
    return header;
}

void setText(frame& f, const std::string& utf8, uint8_t encoding) {
    std::vector<uint8_t> text;
    // The text is encoded before the frame is touched, so a refused encoding leaves the old body
    // as it was.
    if (!encodeString(encoding, utf8, text)) throw writeError();
    size_t header = putEncodingHeader(f, encoding, text.size());
    std::copy(text.begin(), text.end(), f.body.begin() + std::ptrdiff_t(header));
}

// The body must already end with a terminator, as setText leaves it; otherwise an 8-bit text runs
// on into the last string.
void appendText(frame& f, const std::string& utf8) {
    if (f.body.empty() || f.body[0] == kEncodingUtf16BE || f.body[0] > kEncodingUtf8)
        throw parseError();
    // The result needs no check: the test above has ruled out each encoding that encodeString
    // refuses.
    encodeString(f.body[0], utf8, f.body);
}

void urlAfterDescription(const frame& f, std::string& out) {
    const std::vector<uint8_t>& body = f.body;
    if (body.empty() || body[0] > kEncodingUtf8) throw parseError();
    const size_t unit = isWide(body[0]) ? 2 : 1;
    if (body.size() < unit + 1) throw parseError();
    // Steps by whole units from offset 1, so two zero bytes that belong to neighbouring wide units
    // are not taken for a terminator. For 8-bit text both comparisons look at the same byte.
    size_t pos = 1;
    while (unit <= body.size() - pos && !(body[pos] == 0 && body[pos + unit - 1] == 0)) pos += unit;
    if (unit > body.size() - pos) throw parseError();  // no terminator inside the body
    // May equal the body size when nothing follows the terminator; the URL is then empty.
    const size_t url = pos + unit;
    out = latin1ToUtf8(body.data() + url, body.size() - url);
}

}  // namespace id3parser
