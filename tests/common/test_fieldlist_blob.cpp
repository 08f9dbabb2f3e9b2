// The host blob of a field list: byte for byte against Python's struct and utf-16-le codec, and
// reading blobs that are cut short or whose counts and sizes lie.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/xfieldlist.h"
#include "support/run_python.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A copy of one field that owns its contents, so it can be compared after the list it came from is
// gone.
struct Expected {
    std::u16string key, value;
    Bytes data;
};

// Copies the bytes out, because the buffer they were written to ends with this function.
Bytes BlobOf(const XFieldList& list) {
    XByteBuffer out;
    list.Serialize(&out);
    return Bytes(out.Data(), out.Data() + out.Size());
}

std::vector<Expected> FieldsOf(const XFieldList& list) {
    std::vector<Expected> out;
    // Walks by index, so the order of the fields is part of every comparison made with the result.
    for (int64_t i = 0; i < list.Count(); ++i) {
        const XField& f = *list.At(i);
        // The texts are taken up to their NUL, while the data is taken by pointer and size, so
        // zero bytes inside it are kept.
        out.push_back({f.key.Data(), f.value.Data(), Bytes(f.data.Data(), f.data.Data() + f.data.Size())});
    }
    return out;
}

// Has to stay in the same namespace as Expected: the == of std::vector finds it through its
// element type.
bool operator==(const Expected& a, const Expected& b) { return a.key == b.key && a.value == b.value && a.data == b.data; }

// Reads from a heap block of exactly the blob's length, so that a read past it is caught.
std::vector<Expected> Read(const Bytes& blob, size_t length) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[length ? length : 1]);
    // Skipped at length 0, since the data pointer of an empty vector may be null and memcpy must
    // not be given one.
    if (length) std::memcpy(exact.get(), blob.data(), length);
    // A new list for each call, because Deserialize adds to what a list already holds.
    XFieldList list;
    list.Deserialize(exact.get(), int64_t(length));
    return FieldsOf(list);
}
std::vector<Expected> Read(const Bytes& blob) { return Read(blob, blob.size()); }

// A blob built by hand, for records that lie.
struct Builder {
    // Each method appends here and returns the builder, so a chain of calls reads in the order of
    // the bytes. Nothing checks that counts and sizes agree with what follows.
    Bytes bytes;
    Builder& U32(uint32_t v) {
        // Lowest byte first: 13 becomes 0D 00 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    // Writes each UTF-16 unit low byte first, so a surrogate pair takes four bytes. Without the
    // terminator the text runs straight into whatever is appended next.
    Builder& Text(const std::u16string& t, bool terminated = true) {
        for (char16_t c : t) bytes.insert(bytes.end(), {uint8_t(c), uint8_t(c >> 8)});
        if (terminated) bytes.insert(bytes.end(), {0, 0});
        return *this;
    }
    Builder& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    // A well-formed record.
    Builder& Record(const std::u16string& key, const std::u16string& value, const Bytes& data = {}) {
        // The size includes its own four bytes and both terminators. For key "a", value "1" and no
        // data it is 4 + 4 + 4 = 12. The length of the data is not stored; it is whatever the size
        // leaves after the two texts.
        U32(uint32_t(4 + 2 * (key.size() + 1) + 2 * (value.size() + 1) + data.size()));
        return Text(key).Text(value).Raw(data);
    }
};

// Turns a line of decimal code points into UTF-16. An empty line gives an empty text, which is how
// empty keys and values arrive.
std::u16string FromCodePoints(std::istringstream line) {
    std::u16string out;
    for (uint32_t cp; line >> cp;) {
        if (cp < 0x10000) {
            out += char16_t(cp);
        } else {
            // Code points from 0x10000 up need two units. For 0x1F600 the rest is 0xF600: its
            // upper bits give 0xD800 + 0x3D = 0xD83D, its low ten bits 0xDC00 + 0x200 = 0xDE00.
            out += char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

Bytes FromHex(const std::string& hex) {
    Bytes out;
    // Takes two digits per byte, so "00ff" gives 00 FF and an empty line gives no bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Python chooses the fields and encodes them on its own; it prints, per field, the key's and
// the value's code points and the data in hex, then the whole blob in hex.
const char kPythonEncoder[] = R"PY(
import random, struct
rng = random.Random(1105)
def text(n, alphabet):
    return ''.join(rng.choice(alphabet) for _ in range(n))
ascii_ = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _-'
wide = ascii_ + '\u00e9\u00c9\u00df\u65e5\u672c\u0416\u20ac\ufffd\U0001F600\U00010348\U0010FFFF\U0001D11E'
fields = [
    ('', '', b''), ('', 'value under an empty key', b''), ('Title', '', b''),
    ('A', 'B', b''), ('Artist', 'first\rsecond\rthird', b''),
    ('Emoji \U0001F600', '\U0001F3B5\U0001F3B6 notes', b''),
    ('\U0010FFFF', '\U00010000', b''), ('\u65e5\u672c', '\u8a9e', b''),
    ('Long', text(300, wide), b''), ('x' * 200, 'heap key', b''),
    ('Both', 'text and bytes', bytes(range(7))), ('_albumart_1_Front Album Cover', '', bytes(102400)),
    ('', '', b'\x00'), ('_cdtoc', '', b'\xff\x00\xfe'),
]
for size in (1, 2, 3, 255, 256, 4095, 65535, 65536, 102400):
    fields.append(('bin%d' % size, '', bytes(rng.getrandbits(8) for _ in range(size))))
while len(fields) < 50:
    fields.append((text(rng.randint(0, 12), wide), text(rng.randint(0, 40), wide), b''))
def record(k, v, d):
    body = k.encode('utf-16-le') + b'\0\0' + v.encode('utf-16-le') + b'\0\0' + d
    return struct.pack('<I', 4 + len(body)) + body
blob = struct.pack('<I', len(fields)) + b''.join(record(*f) for f in fields)
print(len(fields))
for k, v, d in fields:
    print(' '.join(str(ord(c)) for c in k))
    print(' '.join(str(ord(c)) for c in v))
    print(d.hex())
print(blob.hex())
)PY";

// The same fields go both ways: they are put in a list whose blob must equal Python's, and
// Python's blob is read back and must give the fields. An error made alike in writing and reading
// therefore still shows. The script's fixed seed keeps the fields the same from run to run.
TEST(FieldListBlob, MatchesAnIndependentEncoderBothWays) {
    std::string output;
    // The output is parsed below without further checks of its form, so a failed script has to end
    // the test here.
    ASSERT_TRUE(RunPython(kPythonEncoder, "", output)) << output;
    std::istringstream in(output);
    std::string line;
    std::getline(in, line);
    const int n = std::stoi(line);
    ASSERT_EQ(n, 50);
    XFieldList list;
    std::vector<Expected> expected;
    // Each field is three lines, always key, value, data. Empty ones still print a line, so the
    // reading stays in step.
    for (int i = 0; i < n; ++i) {
        Expected e;
        std::getline(in, line);
        e.key = FromCodePoints(std::istringstream(line));
        std::getline(in, line);
        e.value = FromCodePoints(std::istringstream(line));
        std::getline(in, line);
        e.data = FromHex(line);
        XField* f = list.AddField();
        // The length passed counts the terminating NUL, hence size() + 1; the same is done for the
        // value.
        f->key.Assign(e.key.c_str(), int32_t(e.key.size() + 1));
        f->value.Assign(e.value.c_str(), int32_t(e.value.size() + 1));
        // Fields without data skip the call, as the vector's pointer may then be null.
        if (!e.data.empty()) f->data.Assign(e.data.data(), e.data.size());
        expected.push_back(e);
    }
    std::getline(in, line);
    const Bytes pythonBlob = FromHex(line);
    ASSERT_GT(pythonBlob.size(), 2 * 102400u);  // the two 100 KB fields are in

    const Bytes ours = BlobOf(list);
    // Has to stop the test on a mismatch: the loop below indexes both blobs by the size of ours.
    ASSERT_EQ(ours.size(), pythonBlob.size());
    size_t differ = 0;
    while (differ < ours.size() && ours[differ] == pythonBlob[differ]) ++differ;
    // If the blobs are equal the loop runs to the end; otherwise the message shows the offset of
    // the first difference.
    EXPECT_EQ(differ, ours.size()) << "first differing byte";
    EXPECT_TRUE(Read(pythonBlob) == expected);
}

TEST(FieldListBlob, SerializesTheSmallCasesExactly) {
    struct Case {
        const char* what;
        std::u16string key, value;
        Bytes data;
        Bytes blob;
    };
    // Each blob is the count, then per record its size, key, value and data. "binary" has 4 + 4 +
    // 2 + 3 = 13 bytes. "empty" still needs 4 + 2 + 2 = 8, the smallest record there is.
    // "surrogates" has 4 + 6 + 2 = 12, since its one character takes two units.
    const Case cases[] = {
        {"text", u"A", u"B", {}, {1, 0, 0, 0, 12, 0, 0, 0, 0x41, 0, 0, 0, 0x42, 0, 0, 0}},
        {"binary", u"K", u"", {7, 8, 9}, {1, 0, 0, 0, 13, 0, 0, 0, 0x4B, 0, 0, 0, 0, 0, 7, 8, 9}},
        {"empty", u"", u"", {}, {1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}},
        {"surrogates", u"\U0001F600", u"", {}, {1, 0, 0, 0, 12, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        XFieldList list;
        XField* f = list.AddField();
        f->key.Assign(c.key.c_str(), int32_t(c.key.size() + 1));
        f->value.Assign(c.value.c_str(), int32_t(c.value.size() + 1));
        if (!c.data.empty()) f->data.Assign(c.data.data(), c.data.size());
        EXPECT_EQ(BlobOf(list), c.blob) << c.what;
    }
    // A list without fields still writes its count, so the blob is four zero bytes and not empty.
    XFieldList empty;
    EXPECT_EQ(BlobOf(empty), Bytes({0, 0, 0, 0}));
}

TEST(FieldListBlob, SerializeSizesAReusedBufferExactly) {
    XFieldList list;
    list.AddText(u"A", u"B");
    XByteBuffer out;
    // The buffer starts far larger than needed and full of 0xAA, so a size that is not brought
    // down to 4 + 12 = 16, or a stale byte in the size field, would show.
    ASSERT_TRUE(out.Resize(1000, false, false, 0));
    std::memset(out.Data(), 0xAA, 1000);
    list.Serialize(&out);
    ASSERT_EQ(out.Size(), 16u);
    EXPECT_EQ(ByteReader(out.Data() + 4, 4).LE32(), 12u);
}

// Every prefix of a valid blob gives exactly the records that it holds whole.
TEST(FieldListBlob, EveryPrefixYieldsTheWholeRecords) {
    // Mixes texts, data, empty keys and a surrogate pair, so that the cuts below fall inside each
    // kind of content.
    XFieldList list;
    list.AddText(u"Title", u"\U0001F600 x");
    list.AddText(u"", u"");
    const uint8_t bytes[] = {0, 1, 2, 3, 4};
    list.AddData(u"_albumart_1_", bytes, 5);
    list.AddText(u"Artist", u"a\rb");
    list.AddData(u"", bytes, 1);
    const Bytes blob = BlobOf(list);
    const std::vector<Expected> all = FieldsOf(list);

    std::vector<size_t> ends;  // where each record ends
    // Starts behind the count. A record's size includes the size field itself, so adding it leads
    // directly to the next record.
    for (size_t p = 4; p < blob.size();) {
        p += ByteReader(blob.data() + p, 4).LE32();
        ends.push_back(p);
    }
    // Both checks confirm the walk before its offsets are used to judge the reader.
    ASSERT_EQ(ends.size(), all.size());
    ASSERT_EQ(ends.back(), blob.size());

    for (size_t length = 0; length <= blob.size(); ++length) {
        // Counts the records that end within the prefix. The first takes 4 + 12 + 10 = 26 bytes
        // after the count and ends at 30: a prefix of 29 must give nothing, one of 30 the first
        // record.
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= length && length > 4) ++whole;
        const std::vector<Expected> got = Read(blob, length);
        // The count in the prefix still says five, so the reader has to stop at the cut by itself.
        EXPECT_TRUE(got == std::vector<Expected>(all.begin(), all.begin() + long(whole))) << "prefix " << length;
    }
}

TEST(FieldListBlob, RecordsThatLieEndTheReading) {
    const Bytes one = Builder().Record(u"a", u"1").bytes;  // 12 bytes
    struct Case {
        const char* what;
        Bytes blob;
        std::vector<std::u16string> keys;
    };
    // The count is only an upper limit, and a negative one gives nothing. Reading ends at the
    // first record whose size is too small, runs past the blob or leaves a text without its NUL;
    // the records before it are kept, and no later one is looked for. In "size past the end" 13 is
    // claimed where 4 + 4 + 4 = 12 bytes are left.
    const Case cases[] = {
        {"count 2 over one record", Builder().U32(2).Record(u"a", u"1").bytes, {u"a"}},
        {"count 1 over two records", Builder().U32(1).Record(u"a", u"1").Record(u"b", u"2").bytes, {u"a"}},
        {"count 0", Builder().U32(0).Record(u"a", u"1").bytes, {}},
        {"negative count", Builder().U32(0x80000000u).Record(u"a", u"1").bytes, {}},
        {"count -1", Builder().U32(0xFFFFFFFFu).Record(u"a", u"1").bytes, {}},
        {"huge count", Builder().U32(0x7FFFFFFFu).Record(u"a", u"1").Record(u"b", u"").bytes, {u"a", u"b"}},
        {"negative size", Builder().U32(2).Record(u"a", u"1").U32(0xFFFFFFF0u).Record(u"b", u"2").bytes, {u"a"}},
        {"size past the end", Builder().U32(2).Record(u"a", u"1").U32(13).Text(u"b").Text(u"2").bytes, {u"a"}},
        {"size 0", Builder().U32(2).U32(0).Record(u"a", u"1").bytes, {}},
        {"size 3", Builder().U32(2).U32(3).Record(u"a", u"1").bytes, {}},
        {"size 4: no key", Builder().U32(2).U32(4).Record(u"a", u"1").bytes, {}},
        {"size 6: no value", Builder().U32(2).U32(6).Text(u"").Record(u"a", u"1").bytes, {}},
        {"size 7: half a value", Builder().U32(1).U32(7).Text(u"").Raw({0, 0}).bytes, {}},
        // The NULs of the next record must not end a key or value of this one.
        {"unterminated key", Builder().U32(2).U32(8).Text(u"ab", false).Record(u"", u"").bytes, {}},
        {"unterminated value", Builder().U32(2).U32(10).Text(u"").Text(u"ab", false).Record(u"", u"").bytes, {}},
        {"odd size: one byte of data", Builder().U32(1).U32(9).Text(u"").Text(u"").Raw({0x5A}).bytes, {u""}},
        {"stray bytes after the records", Builder().U32(3).Record(u"a", u"1").Raw({1, 0}).bytes, {u"a"}},
        {"bad record after good ones", Builder().U32(3).Record(u"a", u"1").Record(u"b", u"2").U32(2).bytes,
         {u"a", u"b"}},
        {"just the count", Builder().U32(1).bytes, {}},
    };
    // Comparing keys is enough to tell which records were accepted.
    for (const Case& c : cases) {
        std::vector<std::u16string> keys;
        for (const Expected& e : Read(c.blob)) keys.push_back(e.key);
        EXPECT_EQ(keys, c.keys) << c.what;
    }
    // The table looks at keys only, so the single odd byte of data is checked here.
    EXPECT_EQ(Read(Builder().U32(1).Record(u"", u"", {0x5A}).bytes)[0].data, Bytes({0x5A}));
    XFieldList list;
    // A null block with a positive size and a real block with a negative size must both leave the
    // list unchanged.
    list.Deserialize(nullptr, 100);
    list.Deserialize(one.data(), -5);
    EXPECT_EQ(list.Count(), 0);
}

TEST(FieldListBlob, DeserializeAppends) {
    // The two keys differ only in case, so a reader that merged such fields would lose one of
    // them.
    const Bytes blob = Builder().U32(2).Record(u"a", u"1").Record(u"A", u"2", {1, 2}).bytes;
    XFieldList list;
    list.AddText(u"first", u"");
    list.Deserialize(blob.data(), int64_t(blob.size()));
    // The same blob a second time has to add its records again, behind the existing ones and in
    // the same order.
    list.Deserialize(blob.data(), int64_t(blob.size()));
    std::vector<std::u16string> keys;
    for (const Expected& e : FieldsOf(list)) keys.push_back(e.key);
    EXPECT_EQ(keys, std::vector<std::u16string>({u"first", u"a", u"A", u"a", u"A"}));
    // Index 4 is the last field, so this checks that the data came along in the second pass too.
    EXPECT_EQ(FieldsOf(list)[4].data, Bytes({1, 2}));
}

}  // namespace
