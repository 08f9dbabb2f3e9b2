// XWaveFormat's derived fields, extensible sub-formats and log line; XAudioBlock allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/xwaveformat.h"
#include "support/narrow.h"

namespace {

// Builds wave format records by hand, passes them to XWaveFormat::Set and checks what Current,
// EffectiveTag and ToString then report; the last test covers the memory and counters of
// XAudioBlock. Record makes a plain header with cbSize 0, and Extensible puts such a header in
// front of cbSize extra bytes, which AsRecord lets Set read as one record. The average rate and
// block align passed in are often deliberately wrong, so a test can tell recomputed fields from
// copied ones.
WAVEFORMATEX Record(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t rate, uint32_t avg, uint16_t align) {
    return WAVEFORMATEX{tag, channels, rate, avg, align, bits, 0};
}

// A WAVEFORMATEXTENSIBLE with the given sub-format number in a KSDATAFORMAT_SUBTYPE GUID.
std::vector<uint8_t> Extensible(uint16_t cbSize, uint32_t subFormat, uint16_t channels, uint16_t bits, uint32_t rate) {
    // The header takes 18 bytes and cbSize counts only what follows it, so the buffer holds both.
    std::vector<uint8_t> bytes(18 + cbSize, 0);
    // The two 7s fit no format used here; finding them later shows that Set left the fields alone.
    WAVEFORMATEX head = Record(WAVE_FORMAT_EXTENSIBLE, channels, bits, rate, 7, 7);
    head.cbSize = cbSize;
    std::memcpy(bytes.data(), &head, 18);
    // With less than 22 extra bytes there is no room for valid bits (2), channel mask (4) and GUID
    // (16), so the extra bytes stay zero.
    if (cbSize >= 22) {
        // The sub-format number fills the first two bytes of the GUID, low byte first; the other
        // GUID bytes are the fixed tail shared by wave format tags.
        const uint8_t rest[22] = {uint8_t(bits), 0, 0x3F, 0, 0, 0,  // valid bits, channel mask 0x3F
                                  uint8_t(subFormat), uint8_t(subFormat >> 8), 0, 0, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        std::memcpy(bytes.data() + 18, rest, sizeof rest);
    }
    return bytes;
}

// The result points into the vector, so it is valid only while the vector lives and is not
// resized.
const WAVEFORMATEX* AsRecord(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const WAVEFORMATEX*>(bytes.data());
}

TEST(XWaveFormat, NewFormatAndBlockHoldTheZeroRecordWithDivisibleFields) {
    XWaveFormat format;
    XAudioBlock block;
    for (const WAVEFORMATEX* r : {format.Current(), block.format.Current()}) {
        EXPECT_EQ(r->wFormatTag, 0);
        EXPECT_EQ(r->nChannels, 0);
        EXPECT_EQ(r->nSamplesPerSec, 0u);
        EXPECT_EQ(r->wBitsPerSample, 0);
        EXPECT_EQ(r->cbSize, 0);
        // These two are 1 even in the zero record, so code may divide by them before a format is
        // set.
        EXPECT_EQ(r->nAvgBytesPerSec, 1u);
        EXPECT_EQ(r->nBlockAlign, 1);
    }
    EXPECT_EQ(Narrow(format.ToString()),
              "Format Tag: 0  Channels: 0  Bits per Sample: 0  Samples Per Second: 0  Bytes Per Second: 1"
              "  Block Align: 1  CB Size: 0");
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.capacity + block.filled + block.offset, 0u);
}

TEST(XWaveFormat, SetRecomputesDerivedFieldsForPcmAndFloatOnly) {
    // Block align is channels times bits, divided by 8, and the byte rate is that times the sample
    // rate: 2 * 16 / 8 = 4 and 4 * 44100 = 176400. For 4-bit mono the rate is worked out from
    // block align 0 before either is raised to 1, so it ends as 1, not 8000. In the 65535 case the
    // quotient 536854528 leaves 49152 in its low 16 bits.
    const struct {
        WAVEFORMATEX in;
        uint16_t align;
        uint32_t avg;
    } cases[] = {
        {Record(1, 2, 16, 44100, 5, 3), 4, 176400},
        {Record(1, 2, 24, 44100, 5, 3), 6, 264600},
        {Record(1, 1, 12, 22050, 0, 0), 1, 22050},     // 12 / 8 rounds down to 1
        {Record(3, 2, 32, 48000, 0, 0), 8, 384000},
        {Record(1, 1, 4, 8000, 9, 9), 1, 1},           // 4 bits: block align 0, then both become 1
        {Record(1, 65535, 65535, 8000, 0, 0), 49152, 393216000},  // the product exceeds int; kept in 16 bits
        {Record(0x55, 2, 0, 44100, 16000, 1), 1, 16000},  // other tags keep their fields
        {Record(0x55, 2, 0, 44100, 0, 0), 1, 1},       // ... but never 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.wFormatTag) + "/" + std::to_string(c.in.wBitsPerSample));
        XWaveFormat format;
        format.Set(&c.in);
        EXPECT_EQ(format.Current()->nBlockAlign, c.align);
        EXPECT_EQ(format.Current()->nAvgBytesPerSec, c.avg);
        EXPECT_EQ(format.Current()->nSamplesPerSec, c.in.nSamplesPerSec);
        EXPECT_EQ(format.EffectiveTag(), c.in.wFormatTag);
    }
}

TEST(XWaveFormat, ExtensibleRecordsActOnTheirSubFormat) {
    const struct {
        uint16_t cbSize;
        uint32_t subFormat;
        int32_t effective;
    } cases[] = {
        {22, 1, 1}, {22, 3, 3}, {22, 6, 6}, {22, 7, 7}, {22, 2, 2}, {22, 0x50, 0x50},
        {22, 0x55, 0xFFFE},  // not one of the known sub-formats
        {21, 3, 0xFFFE},     // too short to hold a sub-format
        {30, 3, 3},          // longer extra data
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cbSize) + " bytes, sub-format " + std::to_string(c.subFormat));
        std::vector<uint8_t> bytes = Extensible(c.cbSize, c.subFormat, 2, 32, 44100);
        XWaveFormat format;
        format.Set(AsRecord(bytes));
        // An ASSERT, because the checks below build on this tag; a mismatch ends the whole test,
        // later cases included.
        ASSERT_EQ(format.EffectiveTag(), c.effective);
        const WAVEFORMATEX* r = format.Current();
        EXPECT_EQ(r->cbSize, c.cbSize);
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(r) + 18, bytes.data() + 18, c.cbSize), 0);
        bool recomputed = c.effective == 1 || c.effective == 3;
        // Two channels of 32 bits give 8 bytes per block and 8 * 44100 = 352800 per second. For
        // the remaining tags the 7s must survive.
        EXPECT_EQ(r->nBlockAlign, recomputed ? 8 : 7);
        EXPECT_EQ(r->nAvgBytesPerSec, recomputed ? 352800u : 7u);
        std::string line = Narrow(format.ToString());
        std::string tail = "  CB Size: " + std::to_string(c.cbSize);
        // The log line names a sub-format as soon as the extra data can hold one, but prints the
        // effective tag: for 0x55 that is 65534, the extensible tag itself.
        if (c.cbSize >= 22) tail += "  Extensible Sub-Format: " + std::to_string(c.effective);
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
    }
}

TEST(XWaveFormat, SetFromItsOwnRecordAndBackToPlain) {
    std::vector<uint8_t> bytes = Extensible(22, 3, 6, 32, 48000);
    XWaveFormat format;
    format.Set(AsRecord(bytes));
    // Set has to copy the record before it lets go of the old block, or it would read released
    // memory.
    format.Set(format.Current());  // the source lies in the block being replaced
    EXPECT_EQ(format.EffectiveTag(), 3);
    EXPECT_EQ(format.Current()->nBlockAlign, 24);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(format.Current()) + 18, bytes.data() + 18, 22), 0);

    WAVEFORMATEX plain = Record(1, 2, 16, 44100, 0, 0);
    format.Set(&plain);
    EXPECT_EQ(format.Current()->cbSize, 0);
    EXPECT_EQ(format.Current()->nBlockAlign, 4);
    // An owner that raises cbSize on the plain record does not make the sub-format be read
    // from bytes that are not there.
    format.Current()->wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Current()->cbSize = 22;
    EXPECT_EQ(format.EffectiveTag(), 0xFFFE);
}

TEST(XAudioBlock, AllocateAndReset) {
    XAudioBlock block;
    // A size of 0 still gives a non-null pointer, so null data marks a block without an
    // allocation.
    block.Allocate(0);
    EXPECT_NE(block.data, nullptr);
    EXPECT_EQ(block.capacity, 0u);
    // Non-zero values, so that the next Allocate must clear them itself.
    block.filled = 10;
    block.offset = 2;
    block.Allocate(88200);
    EXPECT_NE(block.data, nullptr);
    EXPECT_EQ(block.capacity, 88200u);
    EXPECT_EQ(block.filled + block.offset, 0u);
    std::memset(block.data, 0x5A, block.capacity);  // all of it is usable

    WAVEFORMATEX pcm = Record(1, 2, 16, 44100, 0, 0);
    // Gives the format something to lose: Reset has to return it to the zero record as well as
    // drop the buffer.
    block.format.Set(&pcm);
    block.Reset();
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.capacity, 0u);
    EXPECT_EQ(block.buffer.Size(), 0u);
    EXPECT_EQ(block.format.Current()->wFormatTag, 0);
    EXPECT_EQ(block.format.Current()->nBlockAlign, 1);
}

}  // namespace
