// MPEG audio frame headers and the encoder headers of a first frame: Xing, Info, VBRI and LAME.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/byte_reader.h"
#include "common/xstring.h"

// The Xing or Info fields; absent ones are 0. Stored in host order.
struct XingFields {
    uint8_t tag[4];         // "Xing" or "Info"
    uint32_t flags;
    uint32_t frames;        // flag 0x1
    uint32_t bytes;         // flag 0x2
    uint8_t toc[100];       // flag 0x4
    uint32_t quality;       // flag 0x8
};

// The VBRI fields, read from byte 36 of the frame. Stored in host order.
struct VbriFields {
    static constexpr uint32_t kMaxEntries = 499;

    uint8_t tag[4];         // "VBRI"
    uint16_t version;
    uint16_t delay;
    uint16_t quality;
    uint32_t bytes;
    uint32_t frames;
    uint16_t tableEntries;  // at most kMaxEntries
    uint16_t tableScale;
    uint16_t entrySize;
    uint16_t framesPerEntry;
    uint32_t table[kMaxEntries + 1];  // entries 0 .. tableEntries, each multiplied by the scale
};

// The fields of a LAME extension that a stream goes by, read once from its bytes.
struct LameRecord {
    uint32_t delay = 0;           // encoder delay in samples
    uint32_t padding = 0;         // end padding in samples
    uint16_t radioGain = 0;       // the track gain field as stored: sign in bit 9, tenths of a dB in bits 0-8
    uint16_t audiophileGain = 0;  // the album gain field, likewise
    uint16_t preset = 0;          // the preset number (the field's low 11 bits)
};

// Every field of one parsed header but the encoder name, so that it can be kept by value.
struct MpegHeaderFields {
    static constexpr size_t kLameBytes = 36;

    uint32_t versionBits = 0;    // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
    uint32_t layerBits = 0;      // 1 Layer III, 2 Layer II, 3 Layer I
    uint32_t crcPresent = 0;
    uint32_t bitrateIndex = 0;
    uint32_t rateIndex = 0;
    uint32_t padding = 0;
    uint32_t privateBit = 0;
    uint32_t channelMode = 0;    // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
    uint32_t modeExtension = 0;
    uint32_t copyright = 0;
    uint32_t original = 0;
    uint32_t emphasis = 0;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    uint32_t kbps = 0;
    uint8_t freeFormat = 0;
    uint32_t paddingBytes = 0;
    // Bytes of the frame. 0 for a free-format header whose bitrate was not found: a walk over
    // frames must then step on by itself.
    uint32_t frameLength = 0;
    uint32_t coefficient = 0;    // samples per frame = coefficient * 8
    uint32_t xingPresent = 0;
    XingFields xing{};
    uint32_t infoPresent = 0;
    uint32_t vbriPresent = 0;
    VbriFields vbri{};
    uint32_t lamePresent = 0;
    // The LAME extension as it stands, except the u16 at 26, u32 at 28, u16 at 32 and u16 at 34,
    // which are in host order.
    uint8_t lame[kLameBytes]{};

    // Encoder delay and end padding in samples: LAME bytes 21-23 hold two big-endian 12-bit numbers.
    uint32_t LameEncoderDelay() const { return ByteReader(lame + 21, 3).BE24() >> 12; }
    uint32_t LameEndPadding() const { return ByteReader(lame + 21, 3).BE24() & 0xFFF; }
    // The named fields of the LAME bytes (meaningful where lamePresent is set).
    LameRecord Lame() const;
};

// The bitrates in kbit/s a version and layer can have: the lowest and highest of their table, or
// for free format (bitrate index 0) up to 640 kbit/s, the most the free-format search measures.
struct BitrateRange {
    uint32_t lowest;
    uint32_t highest;
};
BitrateRange FormatBitrates(uint32_t versionBits, uint32_t layerBits, bool freeFormat);

class MpegHeaderInfo : public MpegHeaderFields {
public:
    // "FhG" for a VBRI header, else the name from the LAME extension; a parse only ever sets it.
    XString encoderName;

    // Whether the four bytes at header form a valid frame header; with parse, the record is
    // filled and the whole frame must lie in the available bytes.
    bool Check(const uint8_t* header, int32_t available, bool parse);
    // Fills the record from the header at header; the encoder headers are read only when the
    // whole frame is available, and never past the available bytes.
    void Parse(const uint8_t* header, int32_t available);
    // Reads the Xing/Info fields from the tag on, within available bytes; returns the position
    // just past the last field read (at most tag + available).
    const uint8_t* ParseXingFields(const uint8_t* tag, size_t available);
    // Takes the 36 bytes at extension as a LAME extension; false when fewer are available or
    // the first byte is not from '0' to 'z'.
    bool ParseLameTag(const uint8_t* extension, size_t available);
    // The free-format bitrate in kbit/s (320 to 640) whose frame length leads to another valid
    // header, or 0.
    uint32_t FindFreeFormatBitrate(const uint8_t* header, int32_t available);
    // The bytes of this header's frame at a bitrate in kbit/s (its padding included): a frame of a
    // free-format stream has the bitrate measured at the stream's first frame.
    uint32_t FrameBytes(uint32_t bitrateKbps) const;

private:
    void ParseEncoderHeaders(const uint8_t* header, size_t available);
    void ParseVbri(const uint8_t* block, size_t available);
};
