// Helpers of the ID3v2 library tests: fixtures, parsing from memory, and a frame description
// in the same line form as the mutagen and eyeD3 dump scripts, so that the readings can be compared.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tags/id3v2/id3_tag.h"

namespace id3test {

// A string literal with every byte it holds, embedded zeros included.
template <size_t N>
std::string Lit(const char (&s)[N]) {
    return std::string(s, N - 1);
}

std::vector<uint8_t> Bytes(const std::string& s);
template <size_t N>
std::vector<uint8_t> Bytes(const char (&s)[N]) {
    return Bytes(Lit(s));
}
// A frame ID from its four characters, and back.
uint32_t Id(const std::string& fourCharacters);
std::string IdText(uint32_t id);

std::vector<uint8_t> ReadFixture(const std::string& name);  // from fixtures/id3v2/
std::string FixturePath(const std::string& name);

// Parses with the accept-all callback; throws what the parser throws.
id3parser::tag Parse(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Render(const id3parser::tag& t, uint64_t available = 0, uint64_t maxPadding = 0,
                            uint64_t granularity = 1);

// One frame as the dump script prints it.
std::string Describe(const id3parser::frame& f);
std::vector<std::string> DescribeAll(const id3parser::tag& t);

struct ToolView {
    bool ok = false;  // false when the tool refused the tag
    int version = 0;
    uint64_t padding = 0;
    std::vector<std::string> frames;
};

// How mutagen, or eyeD3, reads each path (in Describe's line form); one Python run for all of them.
std::map<std::string, ToolView> MutagenRead(const std::vector<std::string>& paths);
std::map<std::string, ToolView> EyeD3Read(const std::vector<std::string>& paths);

}  // namespace id3test
