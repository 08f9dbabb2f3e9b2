// ChunkedBody: chunked bodies decoded whole however the receives split them, and where a body
// that is not of the coding stops.
#include <gtest/gtest.h>

#include <string>

#include "common/net/chunked_body.h"

namespace {

// Feeds encoded text to a decoder in pieces of each size from one byte up to the whole text, and
// expects the same body and the same two end states every time. Decode starts a fresh ChunkedBody
// per run, joins what Strip keeps of each piece, and asks Complete and Malformed only after the
// last piece. A separate test covers a decoder started with false, which keeps all its input.
struct Decoded {
    std::string body;
    bool complete;
    bool malformed;
};

// Fed in pieces of `piece` bytes, as receives of that size would bring it.
Decoded Decode(const std::string& encoded, size_t piece) {
    ChunkedBody chunked;
    chunked.Start(true);
    Decoded d{"", false, false};
    for (size_t at = 0; at < encoded.size(); at += piece) {
        std::string bytes = encoded.substr(at, piece);
        // Strip works in place and returns how many body bytes it left at the front of the piece,
        // so only that prefix is joined. A first piece of "5\r\nhel" gives 3, and "hel" is added.
        d.body += bytes.substr(0, chunked.Strip(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    }
    d.complete = chunked.Complete();
    d.malformed = chunked.Malformed();
    return d;
}

TEST(ChunkedBody, DecodesWhateverTheSplit) {
    struct Case {
        const char* what;
        std::string encoded;
        std::string body;
        bool complete, malformed;
    } cases[] = {
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello", true, false},
        {"extensions, both letter cases, a trailer", "5;a=b\r\nhello\r\na\r\n0123456789\r\nB \r\n0123456789x\r\n0\r\nX: y\r\n\r\n",
         "hello0123456789" "0123456789x", true, false},
        {"bare line feeds", "5\nhello\n0\n\n", "hello", true, false},
        {"nothing kept after the last chunk", "1\r\na\r\n0\r\n\r\nGARBAGE", "a", true, false},
        {"cut inside a chunk", "5\r\nhel", "hel", false, false},
        {"no line end after the data", "5\r\nhelloXX\r\n", "hello", false, true},
        {"no size", "\r\nhello", "", false, true},
        {"not hexadecimal", "zz\r\nhello", "", false, true},
        {"a size past 60 bits", "FFFFFFFFFFFFFFFFF\r\nx", "", false, true},
    };
    // Pieces start at 1 because a size of 0 would never advance the loop in Decode. The oversized
    // case has seventeen F digits, 68 bits.
    for (const Case& c : cases)
        for (size_t piece = 1; piece <= c.encoded.size(); ++piece) {
            const Decoded d = Decode(c.encoded, piece);
            EXPECT_EQ(d.body, c.body) << c.what << " in pieces of " << piece;
            EXPECT_EQ(d.complete, c.complete) << c.what << " in pieces of " << piece;
            EXPECT_EQ(d.malformed, c.malformed) << c.what << " in pieces of " << piece;
        }
}

TEST(ChunkedBody, InactivePassesEveryByte) {
    ChunkedBody chunked;
    chunked.Start(false);
    std::string bytes = "5\r\nhello\r\n0\r\n\r\n";
    EXPECT_EQ(chunked.Strip(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), bytes.size());
    EXPECT_FALSE(chunked.Complete());
}

}  // namespace
