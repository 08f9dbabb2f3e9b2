// The ID3v2 parser: header and frame rules of v2.2, 2.3 and 2.4, unsynchronisation,
// hand-built fixtures, and damaged tags (every truncation, single-byte corruptions).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/byte_builders.h"
#include "tags/id3_support.h"
#include "tags/id3v2/fields_to_frames.h"
#include "tags/id3v2/id3_streams.h"
#include "tags/id3v2/id3_text.h"
#include "tags/id3v2/id3_writer.h"

using namespace id3parser;
using namespace id3test;
using testbytes::Be32;
using testbytes::Syncsafe;

namespace {

// The size field counts the body alone, not the 10 bytes of this header, and is syncsafe in each
// version. A body of 13 bytes gives the size bytes 00 00 00 0D and a tag of 23 bytes. The body is
// taken as it stands, so a caller that sets an unsynchronisation flag must pass bytes that are
// already stuffed.
std::string Tag(int version, uint8_t flags, const std::string& body) {
    return std::string("ID3") + char(version) + '\0' + char(flags) + Syncsafe(uint32_t(body.size())) + body;
}

// The size is plain big-endian here, unlike the tag size. The first flag byte stays 0 and format
// sets the second, the one with the compression (0x80), encryption (0x40) and grouping (0x20)
// bits.
std::string F23(const char* id, const std::string& body, uint8_t format = 0) {
    return std::string(id, 4) + Be32(uint32_t(body.size())) + '\0' + char(format) + body;
}

// The size counts the bytes as stored. A data length indicator therefore has to be part of stored,
// in front of the content, and adds 4 to the size.
std::string F24(const char* id, const std::string& stored, uint8_t status = 0, uint8_t format = 0) {
    return std::string(id, 4) + Syncsafe(uint32_t(stored.size())) + char(status) + char(format) + stored;
}

// A v2.2 frame header has 6 bytes: three for the ID, three for the big-endian size, and no flags.
// The casts to char keep the low 8 bits of each shift.
std::string F22(const char* id, const std::string& body) {
    return std::string(id, 3) + char(body.size() >> 16) + char(body.size() >> 8) + char(body.size()) + body;
}

// "error", or the frame IDs in order, each followed by ":" and its body.
std::string Outcome(const std::string& bytes) {
    // Just parseError becomes "error". Another exception type leaves this function and fails the
    // calling test, so the tables also check which type the parser throws.
    try {
        tag t = Parse(Bytes(bytes));
        std::string out = "v" + std::to_string(t.version);
        for (const frame& f : t.frames) out += " " + IdText(f.id) + ":" + std::string(f.body.begin(), f.body.end());
        return out;
    } catch (const parseError&) {
        return "error";
    }
}

struct Case {
    const char* what;
    std::string bytes;
    std::string expected;
};

// The rows pin down what each size counts. A v2.3 extended header size leaves out its own 4 bytes
// (6 is followed by 6 more), while the v2.4 one includes them (6 is followed by 2). In the
// whole-tag unsync row the frame size stays 2 although FF 00 E0 takes three stored bytes, because
// v2.3 sizes count decoded bytes. In the extended header row, likewise, 7 stored bytes make up the
// 6 that are claimed.
TEST(Id3Parser, TagHeaderAndFrameLoopRules) {
    // Lit is needed for literals with zero bytes, because a std::string made from a char pointer
    // ends at the first one. This frame takes 13 bytes, 10 of header and 3 of body.
    const std::string tit2 = F23("TIT2", Lit("\0A\0"));
    // Offsets used in the rows follow from the layout: byte 9 is the last byte of the tag size and
    // byte 10 starts the first frame. Cutting a tag at 22 leaves 2 of the 6 body bytes of its
    // frame. In the row for v2.4 unsync with data length, the length says 3 while 4 decoded bytes
    // are expected, so the parser must not hold that number against the result.
    const Case cases[] = {
        {"not ID3", "ID4" + Tag(3, 0, tit2).substr(3), "error"},
        {"short header", Tag(3, 0, "").substr(0, 9), "error"},
        {"major version 5", Tag(5, 0, tit2), "error"},
        {"major version 1", Tag(1, 0, tit2), "error"},
        {"size byte with bit 7", Tag(3, 0, tit2).replace(9, 1, "\x80"), "error"},
        {"v2.2 compression flag", Tag(2, 0x40, F22("TT2", Lit("\0A"))), "error"},
        {"v2.3 experimental flag", Tag(3, 0x20, tit2), "v3 TIT2:" + Lit("\0A\0")},
        {"v2.3 flag 0x10", Tag(3, 0x10, tit2), "error"},
        {"v2.4 unsync and footer flags ignored", Tag(4, 0x90, F24("TIT2", Lit("\0\xFF\0"))),
         "v4 TIT2:" + Lit("\0\xFF\0")},
        {"v2.4 flag 0x08", Tag(4, 0x08, F24("TIT2", "x")), "error"},
        {"frames end at the tag size", Tag(3, 0, tit2 + tit2), "v3 TIT2:" + Lit("\0A\0") + " TIT2:" + Lit("\0A\0")},
        {"zero padding", Tag(3, 0, tit2 + std::string(20, '\0')), "v3 TIT2:" + Lit("\0A\0")},
        {"three stray bytes", Tag(3, 0, tit2 + "ABC"), "v3 TIT2:" + Lit("\0A\0")},
        {"four stray bytes start a header", Tag(3, 0, tit2 + "ABCD"), "error"},
        {"empty frame dropped", Tag(3, 0, F23("TIT3", "") + tit2), "v3 TIT2:" + Lit("\0A\0")},
        {"v2.3 encrypted and grouped skipped", Tag(3, 0, F23("TALB", "xx", 0x40) + F23("TPE1", "yy", 0x20) + tit2),
         "v3 TIT2:" + Lit("\0A\0")},
        {"v2.3 compressed dropped", Tag(3, 0, F23("TALB", Lit("\0\0\0\x09zz"), 0x80) + tit2), "v3 TIT2:" + Lit("\0A\0")},
        {"v2.3 compressed below 4 bytes", Tag(3, 0, F23("TALB", "abc", 0x80)), "error"},
        {"v2.3 frame past the tag", Tag(3, 0, F23("TIT2", "abcdef")).substr(0, 22), "error"},
        {"v2.3 frame of 64 MiB", Tag(3, 0, "TIT2" + Be32(0x4000000) + Lit("\0\0")), "error"},
        {"v2.3 extended header skipped", Tag(3, 0x40, Be32(6) + std::string(6, '\x01') + tit2), "v3 TIT2:" + Lit("\0A\0")},
        {"v2.3 extended header past the tag", Tag(3, 0x40, Be32(60) + tit2), "error"},
        {"v2.4 extended header", Tag(4, 0x40, Syncsafe(6) + Lit("\x01\0") + F24("TIT2", "x")), "v4 TIT2:x"},
        {"v2.4 extended header below 6", Tag(4, 0x40, Syncsafe(5) + Lit("\x01") + F24("TIT2", "x")), "error"},
        {"v2.4 frame size not syncsafe", Tag(4, 0, "TIT2" + Lit("\0\0\0\x81\0\0") + "x"), "error"},
        {"v2.4 status flags skip", Tag(4, 0, F24("TALB", "a", 0x40) + F24("TPE1", "b", 0x20) + F24("TPE2", "c", 0x10) +
                                                 F24("TIT2", "x", 0x8F)),
         "v4 TIT2:x"},
        {"v2.4 grouped and encrypted skipped", Tag(4, 0, F24("TALB", "ga", 0, 0x40) + F24("TPE1", "eb", 0, 0x04)), "v4"},
        {"v2.4 data length indicator", Tag(4, 0, F24("TIT2", Syncsafe(3) + "abc", 0, 0x01)), "v4 TIT2:abc"},
        {"v2.4 data length in 3 bytes", Tag(4, 0, F24("TIT2", "abc", 0, 0x01)), "error"},
        {"v2.4 unsync with data length", Tag(4, 0, F24("PRIV", Syncsafe(3) + Lit("\xFF\0\xE0\xFF\x01"), 0, 0x03)),
         "v4 PRIV:" + Lit("\xFF\xE0\xFF\x01")},
        {"v2.4 unsync FF E0 malformed", Tag(4, 0, F24("PRIV", Lit("a\xFF\xE0"), 0, 0x02)), "error"},
        {"v2.4 unsync final FF malformed", Tag(4, 0, F24("PRIV", Lit("a\xFF"), 0, 0x02)), "error"},
        {"v2.4 compressed", Tag(4, 0, F24("TIT2", "x") + F24("TALB", Syncsafe(1) + "z", 0, 0x09)), "error"},
        {"v2.2 unknown ID kept as 0", Tag(2, 0, F22("XYZ", "u") + F22("TOA", "o")),
         "v2 " + Lit("\0\0\0\0") + ":u TOPE:o"},
        {"v2.2 PIC encoding 2", Tag(2, 0, F22("PIC", Lit("\x02JPG\x03\0d"))), "error"},
        {"v2.2 PIC below 4 bytes", Tag(2, 0, F22("PIC", Lit("\0JP"))), "error"},
        {"v2.2 PIC", Tag(2, 0, F22("PIC", Lit("\x01JPG\x03\0\0d"))), "v2 APIC:" + Lit("\x01image/jpeg\0\x03\0\0d")},
        {"v2.2 pic in lower case", Tag(2, 0, F22("PIC", Lit("\0jpg\x03\0d"))), "v2 APIC:" + Lit("\0image/x-unknown\0\x03\0d")},
        {"v2.3 whole-tag unsync", Tag(3, 0x80, F23("PRIV", Lit("\xFF\xE0")).replace(10, 1, Lit("\xFF\0"))),
         "v3 PRIV:" + Lit("\xFF\xE0")},
        {"v2.3 unsync extended header", Tag(3, 0xC0, Lit("\0\0\0\x06\xFF\0\xE0\0\0\0\0") + tit2), "v3 TIT2:" + Lit("\0A\0")},
    };
    for (const Case& c : cases) EXPECT_EQ(Outcome(c.bytes), c.expected) << c.what;
}

// A tag that claims more than the data holds must not size a frame body by the claim.
class LargestReadStream final : public streamIn {
public:
    explicit LargestReadStream(const std::string& bytes) : mem(bytes.data(), bytes.size()) {}
    // The request is recorded before it is passed on. A read that asks for too much is thus
    // noticed even if the memory stream hands back fewer bytes.
    uint64_t read(void* buffer, uint64_t n) override {
        largest = std::max(largest, n);
        return mem.read(buffer, n);
    }
    // Skips are not recorded, because they fill no buffer and so say nothing about how large a
    // frame body was made.
    uint64_t skip(uint64_t n) override { return mem.skip(n); }
    uint64_t available() const override { return mem.available(); }
    // Public, so that the test can look at it after parse has thrown.
    uint64_t largest = 0;

private:
    streamInMem mem;
};

// The first two rows claim 0x3FFFFFF bytes, one below the 64 MiB at which a frame is refused for
// its size alone, so the check against the remaining data has to catch them. In the last row the
// stream does hold 200 more bytes, but they lie behind the tag: its 23 bytes end right after the
// TALB header, and the claim of 100 must be measured against the tag, not the stream.
TEST(Id3Parser, FrameLargerThanTheRestOfTheTagFailsBeforeItIsRead) {
    const std::string cases[] = {
        "ID3" + Lit("\x03\0\0") + Syncsafe(0x0FFFFFFF) + "TIT2" + Be32(0x3FFFFFF) + Lit("\0\0abc"),
        "ID3" + Lit("\x04\0\0") + Syncsafe(0x0FFFFFFF) + "TIT2" + Syncsafe(0x3FFFFFF) + Lit("\0\x02") + "abc",
        "ID3" + Lit("\x02\0\0") + Syncsafe(0x0FFFFFFF) + "TT2" + Lit("\xFF\xFF\xFF") + "abc",
        Tag(3, 0, F23("TIT2", "abc") + "TALB" + Be32(100) + Lit("\0\0")) + std::string(200, 'x'),
    };
    for (const std::string& bytes : cases) {
        LargestReadStream in(bytes);
        tag t;
        parseCallback all;
        EXPECT_THROW(parse(t, in, all), parseError);
        // No single read may ask for more than the whole input holds, whatever size the frame
        // header claims.
        EXPECT_LE(in.largest, bytes.size());
        // The version is still that of a new tag, although in the last row a complete TIT2
        // precedes the bad frame. A failed parse must not leave a half-filled tag that looks like
        // a read one.
        EXPECT_EQ(t.version, 0);
    }
}

class RefuseCallback final : public parseCallback {
public:
    explicit RefuseCallback(uint32_t refused) : refused(refused) {}
    // Returning false drops the frame. For an unknown v2.2 ID the argument is 0, which is why the
    // third row refuses 0 to get rid of XYZ.
    bool wantFrame(uint32_t id) override { return id != refused; }
    uint32_t refused;
};

// In each row the frame named by refused comes first and an accepted one follows. A parser that
// dropped the first without passing over its body would misread the second.
TEST(Id3Parser, CallbackDecidesWhichFramesAreKept) {
    struct {
        std::string bytes;
        uint32_t refused;
        size_t kept;
    } cases[] = {
        {Tag(3, 0, F23("TALB", "a") + F23("TIT2", "b")), frameId("TALB"), 1},
        {Tag(4, 0, F24("TALB", "a") + F24("TIT2", "b")), frameId("TALB"), 1},
        {Tag(2, 0, F22("XYZ", "a") + F22("TT2", "b")), 0, 1},
        {Tag(2, 0, F22("TAL", "a") + F22("TT2", "b")), frameId("TALB"), 2},  // known v2.2 IDs are not asked
    };
    for (auto& c : cases) {
        tag t;
        streamInMem in(c.bytes.data(), c.bytes.size());
        RefuseCallback callback(c.refused);
        parse(t, in, callback);
        // This must be an ASSERT, since back() on an empty vector is undefined.
        ASSERT_EQ(t.frames.size(), c.kept);
        EXPECT_EQ(t.frames.back().body, Bytes("b"));
    }
}

// Reads leniently (strict is false) and with a new cursor, because a cursor holds a position
// within one frame and must not be carried over to the next.
std::string Text0(const frame& f) {
    std::string s;
    stringCursor cursor;
    getString(f, false, s, 0, cursor);
    return s;
}

TEST(Id3Parser, HandBuiltV22TagWithWholeTagUnsync) {
    const std::vector<uint8_t> jpeg = ReadFixture("cover.jpg");
    tag t = Parse(ReadFixture("v22_unsync.id3"));
    EXPECT_EQ(t.version, 2);
    // An ASSERT, because the lines below index up to frame 6.
    ASSERT_EQ(t.frames.size(), 7u);
    const char* ids[] = {"TIT2", "TPE1", "COMM", "TYER", "APIC", "APIC"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(IdText(t.frames[i].id), ids[i]);
    // The frame with the unknown ID is kept with ID 0 and its body unchanged.
    EXPECT_EQ(t.frames[6].id, 0u);
    EXPECT_EQ(t.frames[6].body, Bytes("unknown"));
    EXPECT_EQ(Text0(t.frames[0]), "Title two");
    EXPECT_EQ(Text0(t.frames[1]), "\xC3\x84rtist");
    EXPECT_EQ(Text0(t.frames[3]), "1999");

    uint8_t type;
    const uint8_t* data;
    size_t length;
    parsePicture(t.frames[4].body.data(), t.frames[4].body.size(), type, data, length);
    // Byte 0 of the body is the text encoding, so the MIME type starts at 1. "image/jpeg" has 10
    // characters and ends before 11; "image/x-unknown" below has 15 and ends before 16.
    EXPECT_EQ(std::string(t.frames[4].body.begin() + 1, t.frames[4].body.begin() + 11), "image/jpeg");
    EXPECT_EQ(type, 3);
    EXPECT_EQ(pictureDescription(t.frames[4]), "cover");
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), jpeg);
    parsePicture(t.frames[5].body.data(), t.frames[5].body.size(), type, data, length);
    EXPECT_EQ(std::string(t.frames[5].body.begin() + 1, t.frames[5].body.begin() + 16), "image/x-unknown");
    // The second picture holds just the first 40 bytes of the JPEG fixture.
    EXPECT_EQ(std::vector<uint8_t>(data, data + length), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40));
}

TEST(Id3Parser, HandBuiltTagsWithFramesThatArePassedOver) {
    struct {
        const char* name;
        std::vector<std::string> texts;  // string 0 of every frame kept
    } cases[] = {
        {"v23_compressed.id3", {"Before", "After"}},  // compressed, empty, encrypted, grouped gone
        {"v24_exthdr_skipped.id3", {"Kept", "Also kept"}},
    };
    for (auto& c : cases) {
        tag t = Parse(ReadFixture(c.name));
        std::vector<std::string> texts;
        for (const frame& f : t.frames) texts.push_back(Text0(f));
        EXPECT_EQ(texts, c.texts) << c.name;
    }
    // A compressed frame makes a v2.4 tag fail as a whole, while in the v2.3 fixture above it is
    // passed over and its neighbours are kept.
    EXPECT_THROW(Parse(ReadFixture("v24_compressed.id3")), parseError);
}

TEST(Id3Parser, UnsyncDecoderKeepsAPendingByteBetweenReads) {
    // The decoder removes a 00 that follows an FF. After an FF it has to look at the next byte,
    // and if that is not 00, as with the 01 here, the byte belongs to the output and must survive
    // until the next read. Reading one byte at a time gives FF, 01, FF, A, with the 00 swallowed
    // between the last two.
    const std::string stored = Lit("\xFF\x01\xFF\0A\xFF");
    // The literal is split because a hex escape takes in each hex digit that follows, so "\xFFA"
    // would be a single escape.
    const std::string decoded = Lit("\xFF\x01\xFF" "A");
    for (uint64_t piece : {1, 2, 3, 4}) {
        // Leaves out the final FF, which is malformed on its own and is tested further down.
        streamInMem mem(stored.data(), stored.size() - 1);
        streamFixSync fix(mem);
        std::string out;
        char buffer[4];
        uint64_t got;
        while ((got = fix.read(buffer, piece)) > 0) out.append(buffer, got);
        EXPECT_EQ(out, decoded) << piece;
    }
    streamInMem mem(stored.data(), stored.size());
    streamFixSync fix(mem);
    // Skipping counts decoded bytes: these 4 use up 5 stored ones and leave the lone FF.
    EXPECT_EQ(fix.skip(4), 4u);
    EXPECT_THROW(fix.skip(1), parseError);  // the final FF has no partner
}

TEST(Id3Parser, SyncsafeIntegers) {
    streamOutBuffer out;
    // Four groups of 7 bits hold at most 28 bits. 0x0FFFFFFF fills them, and 0x10000000 is the
    // first value that no longer fits.
    writeSyncsafe(out, 0x0FFFFFFF);
    EXPECT_EQ(out.data, Bytes("\x7F\x7F\x7F\x7F"));
    EXPECT_THROW(writeSyncsafe(out, 0x10000000), writeError);
    // The values sit around the carry from one group to the next: 0x7F is stored as 00 00 00 7F
    // and 0x80 as 00 00 01 00.
    for (uint32_t value : {0u, 0x7Fu, 0x80u, 0x123456u, 0x0FFFFFFFu}) {
        streamOutBuffer o;
        writeSyncsafe(o, value);
        streamInMem in(o.data.data(), 4);
        EXPECT_EQ(readSyncsafe(in), value);
    }
    streamInMem bad("\x00\x00\x80\x00", 4);
    EXPECT_THROW(readSyncsafe(bad), parseError);
    streamInMem shortInput("\x01\x02", 2);
    EXPECT_THROW(readU32BE(shortInput), parseError);
}

TEST(Id3Parser, CountUtf16Strings) {
    // The units are a, 0, 0, b. Each zero unit ends a string and the unterminated rest counts as
    // one more, which makes "a", "" and "b". With 7 bytes the b is cut off, no rest remains, and
    // the two terminators give 2.
    const std::string ab = Lit("\x61\0\0\0\0\0\x62\0");
    EXPECT_EQ(countUtf16Strings(reinterpret_cast<const uint8_t*>(ab.data()), 8), 3u);
    EXPECT_EQ(countUtf16Strings(reinterpret_cast<const uint8_t*>(ab.data()), 7), 2u);  // the odd byte is no unit
    EXPECT_EQ(countUtf16Strings(reinterpret_cast<const uint8_t*>(ab.data()), 1), 0u);
    std::vector<uint8_t> zeros(2048, 0);
    EXPECT_EQ(countUtf16Strings(zeros.data(), 2048), 1024u);
    zeros.resize(2050);
    // 2050 bytes are 1025 terminators, one more than the 1024 allowed.
    EXPECT_THROW(countUtf16Strings(zeros.data(), 2050), parseError);
}

// Every tag the tests know, for the damage sweeps.
std::vector<std::vector<uint8_t>> AllFixtureTags() {
    std::vector<std::vector<uint8_t>> tags;
    for (const char* name : {"mutagen_v23.id3", "mutagen_v24.id3", "eyed3_v23.mp3", "eyed3_v24.mp3", "v22_unsync.id3",
                             "v23_unsync_exthdr.id3", "v23_compressed.id3", "v24_unsync_footer.id3",
                             "v24_exthdr_skipped.id3", "v24_compressed.id3"})
        tags.push_back(ReadFixture(name));
    return tags;
}

// What is written parses back to the same frames (a frame with an empty body is dropped when read).
void ExpectReadBackAsWritten(const tag& t) {
    // The arguments after the tag are the old space, the padding limit and the granularity. With
    // no old space, 64 bytes of padding follow the frames, so reading back also has to recognise
    // where the frames end.
    tag back = Parse(Render(t, 0, 64, 1));
    std::vector<const frame*> written;
    for (const frame& f : t.frames)
        if (!f.body.empty()) written.push_back(&f);
    // A failing ASSERT returns from this helper alone; the caller carries on.
    ASSERT_EQ(back.frames.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(back.frames[i].id, written[i]->id);
        EXPECT_EQ(back.frames[i].body, written[i]->body);
    }
}

// A parse for a rewrite keeps what reading passes over: frames it cannot or may not decode come
// back as stored, and frames right behind a header whose extended-header flag stands for nothing
// are read; the rendered tag gives the same bytes back.
TEST(Id3Parser, ARewriteParseKeepsWhatReadingPassesOver) {
    class keepAll final : public parseCallback {
    public:
        bool keepPassedOver() override { return true; }
    };
    // The tag size 0x2B is 43: 12 bytes for TIT2, 17 for TALB and 14 for TXXX, headers included.
    // The size of TALB, 7, covers the 4 bytes of data length and "xyz".
    const std::string v24 = Lit("ID3\x04\0\0\0\0\0\x2B"
                                "TIT2\0\0\0\x02\0\0\0T"
                                "TALB\0\0\0\x07\0\x09\0\0\0\x05xyz"   // compressed, with data length
                                "TXXX\0\0\0\x04\x40\0abcd");          // tag alter preservation
    // The flag 0x40 announces an extended header, but TIT2 follows at once. An ordinary parse
    // takes those four letters as a length far beyond the tag and throws.
    const std::string v23 = Lit("ID3\x03\0\x40\0\0\0\x1A"
                                "TIT2\0\0\0\x02\0\0\0T"
                                "TALB\0\0\0\x04\0\x80zzzz");          // compressed
    for (const std::string& bytes : {v24, v23}) {
        const std::vector<uint8_t> in = Bytes(bytes);
        EXPECT_THROW(Parse(in), parseError);
        tag t;
        streamInMem stream(in.data(), in.size());
        keepAll callback;
        parse(t, stream, callback);
        ASSERT_EQ(t.frames.size(), bytes == v24 ? 3u : 2u);
        EXPECT_FALSE(t.frames[0].opaque);
        EXPECT_TRUE(t.frames[1].opaque);
        // The old space equals the input size and the frames fill it exactly, so no padding is
        // added. For v2.3 the flag byte at offset 5 is expected as 0, since the output has no
        // extended header to announce; the other bytes must match, including the frame flags and
        // the still compressed data.
        EXPECT_EQ(Render(t, in.size(), 0, 1), Bytes(bytes == v24 ? bytes : bytes.substr(0, 5) + '\0' + bytes.substr(6)));
    }
}

// Parses or throws parseError, nothing else; what parses goes through the field readers and
// writers too, and both the frames as read and the frames made from the fields write and
// parse back the same.
void ParseOrFailCleanly(const std::vector<uint8_t>& bytes) {
    tag t;
    try {
        t = Parse(bytes);
    } catch (const parseError&) {
        return;
    }
    ASSERT_GE(t.version, 2);
    // The field round trip changes its tag, so it works on a copy and t stays as it was read for
    // the second check.
    tag fromFields = t;
    fieldMap map;
    framesToFields(fromFields, map);
    fieldsToFrames(fromFields, map, {uint8_t(t.version == 4 ? kEncodingUtf8 : kEncodingUtf16), 0, 0});
    ExpectReadBackAsWritten(fromFields);

    if (t.version == 2) {  // written as v2.3, keeping what a v2.2 tag can pass on
        // This drops frames with ID 0, the mark of an unknown v2.2 frame, which the writer would
        // refuse. It refuses version 2 as well, so the version has to be 3 before the tag is
        // rendered.
        convertTo23(t);
        t.version = 3;
    }
    ExpectReadBackAsWritten(t);
}

// The range includes both ends, the empty input and the whole tag. Each prefix is copied into its
// own vector, so the bytes behind the cut are not in the buffer the parser gets.
TEST(Id3Parser, EveryTruncationParsesOrFailsCleanly) {
    for (const auto& bytes : AllFixtureTags())
        for (size_t n = 0; n <= bytes.size(); ++n)
            ParseOrFailCleanly(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)));
}

TEST(Id3Parser, SingleByteCorruptionsParseOrFailCleanly) {
    for (const auto& original : AllFixtureTags()) {
        std::vector<uint8_t> bytes = original;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // The last value flips the lowest bit, turning a size of 0x0D into 0x0C, for example.
            // It is taken from original because bytes[i] has been overwritten by then.
            for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(0x80), uint8_t(original[i] ^ 1)}) {
                bytes[i] = value;
                ParseOrFailCleanly(bytes);
            }
            // Put back before moving on, so that the input never differs from the fixture in more
            // than one byte.
            bytes[i] = original[i];
        }
    }
}

}  // namespace
