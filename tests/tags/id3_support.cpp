// Helpers of the ID3v2 library tests.
#include "tags/id3_support.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>

#include "support/byte_builders.h"
#include "support/run_python.h"
#include "support/temp_dir.h"
#include "tags/id3v2/id3_streams.h"
#include "tags/id3v2/id3_text.h"
#include "tags/id3v2/id3_writer.h"

namespace id3test {
using namespace id3parser;

namespace {

using testbytes::Hex;

// Strings first..count-1 of a text frame, each as "|hex".
std::string Strings(const frame& f, uint64_t first) {
    std::string out, s;
    stringCursor cursor;
    // Starting at 1 leaves out the description that some frames hold as string 0. When first is
    // not below the count the result is empty.
    for (uint64_t i = first, n = stringCount(f); i < n; ++i) {
        getString(f, false, s, i, cursor);
        // The bar in front keeps empty strings visible: "a" followed by an empty string gives
        // "|61|".
        out += "|" + Hex(s);
    }
    return out;
}

std::string String0(const frame& f) {
    std::string s;
    stringCursor cursor;
    getString(f, false, s, 0, cursor);
    return s;
}

size_t ZeroFrom(const std::vector<uint8_t>& b, size_t from) {
    while (from < b.size() && b[from] != 0) ++from;
    // Gives the size of the body when no zero follows, so the result is a valid end for Latin1 but
    // not always a valid index.
    return from;
}

std::string Latin1(const std::vector<uint8_t>& b, size_t from, size_t to) {
    return latin1ToUtf8(b.data() + from, to - from);
}

std::string DescribePicture(const frame& f) {
    uint8_t type;
    const uint8_t* data;
    size_t length;
    parsePicture(f.body.data(), f.body.size(), type, data, length);
    // Byte 0 is the text encoding; the MIME type starts at 1 and runs to its zero.
    size_t mimeEnd = ZeroFrom(f.body, 1);
    std::ostringstream out;
    out << "APIC enc=" << int(f.body[0]) << " mime=" << Hex(Latin1(f.body, 1, mimeEnd)) << " type=" << int(type)
        << " desc=" << Hex(pictureDescription(f)) << " data=" << Hex(data, length);
    return out.str();
}

std::string DescribePopularity(const frame& f) {
    size_t end = ZeroFrom(f.body, 0);
    std::ostringstream out;
    // The rating is the byte after the zero that ends the email. A body too short to hold one
    // makes at() throw.
    out << "POPM email=" << Hex(Latin1(f.body, 0, end)) << " rating=" << int(f.body.at(end + 1)) << " count=";
    // The counter is optional, and a body that ends with the rating has none.
    if (end + 2 == f.body.size()) {
        out << "none";
    } else {
        uint64_t count = 0;
        // Big-endian and of any length: the bytes 01 00 give 256. Past eight bytes only the low 64
        // bits remain.
        for (size_t i = end + 2; i < f.body.size(); ++i) count = count << 8 | f.body[i];
        out << count;
    }
    return out.str();
}

}  // namespace

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

uint32_t Id(const std::string& s) {
    // The step through uint8_t stops a negative char from spreading its sign over the higher
    // bytes. "APIC" gives 0x41504943, and fewer than four characters make at() throw.
    return uint32_t(uint8_t(s.at(0))) << 24 | uint32_t(uint8_t(s.at(1))) << 16 | uint32_t(uint8_t(s.at(2))) << 8 |
           uint8_t(s.at(3));
}

std::string IdText(uint32_t id) { return {char(id >> 24), char(id >> 16), char(id >> 8), char(id)}; }

std::string FixturePath(const std::string& name) { return testbytes::FixturePath("id3v2/" + name); }

std::vector<uint8_t> ReadFixture(const std::string& name) { return Bytes(ReadWholeFile(FixturePath(name))); }

tag Parse(const std::vector<uint8_t>& bytes) {
    tag t;
    streamInMem in(bytes.data(), bytes.size());
    parseCallback all;
    parse(t, in, all);
    return t;
}

std::vector<uint8_t> Render(const tag& t, uint64_t available, uint64_t maxPadding, uint64_t granularity) {
    streamOutBuffer out;
    write(t, out, available, maxPadding, granularity);
    return out.data;
}

std::string Describe(const frame& f) {
    const std::string id = IdText(f.id);
    // An empty body has no encoding byte to read, so the field is left out.
    const std::string enc = f.body.empty() ? "" : " enc=" + std::to_string(f.body[0]);
    if (id == "APIC") return DescribePicture(f);
    // Bytes 1 to 3 are the language; string 0 is the description and the text starts at string 1.
    if (id == "COMM" || id == "USLT")
        return id + enc + " lang=" + Hex(Latin1(f.body, 1, 4)) + " desc=" + Hex(String0(f)) + " text=" + Strings(f, 1);
    // TXXX and WXXX must be tested before the general T and W cases below, which would take the
    // description for text or for part of the URL.
    if (id == "TXXX") return id + enc + " desc=" + Hex(String0(f)) + " text=" + Strings(f, 1);
    if (id == "WXXX") {
        std::string url;
        urlAfterDescription(f, url);
        return id + enc + " desc=" + Hex(String0(f)) + " url=" + Hex(url);
    }
    // The other W frames have no encoding byte, so the whole body is the URL.
    if (id[0] == 'W') return id + " url=" + Hex(latin1ToUtf8(f.body.data(), f.body.size()));
    if (id == "POPM") return DescribePopularity(f);
    if (id == "PRIV") {
        size_t end = ZeroFrom(f.body, 0);
        // The data starts after the zero that ends the owner and may hold zeros itself.
        return id + " owner=" + Hex(Latin1(f.body, 0, end)) + " data=" + Hex(f.body.data() + end + 1, f.body.size() - end - 1);
    }
    if (id[0] == 'T') return id + enc + " text=" + Strings(f, 0);
    // Unknown frames still give a line, so DescribeAll has one entry per frame, in tag order.
    return id + " unsupported";
}

std::vector<std::string> DescribeAll(const tag& t) {
    std::vector<std::string> out;
    for (const frame& f : t.frames) out.push_back(Describe(f));
    return out;
}

namespace {

std::map<std::string, ToolView> ReadWithScript(const char* scriptName, const std::vector<std::string>& paths) {
    std::string input, output;
    // The script gets one path a line on its standard input.
    for (const std::string& p : paths) input += p + "\n";
    std::string script = ReadWholeFile(std::string(SONVALTRIX_SOURCE_DIR) + "/tests/tags/" + scriptName);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After a failure the output so far is still parsed.
    EXPECT_TRUE(RunPython(script, input, output)) << output;
    std::map<std::string, ToolView> views;
    std::istringstream lines(output);
    std::string line;
    ToolView* current = nullptr;
    while (std::getline(lines, line)) {
        if (line.rfind("file ", 0) == 0) {
            // A std::map keeps its elements in place when others are added, so the pointer stays
            // good. "file /a.mp3" selects the view under "/a.mp3".
            current = &views[line.substr(5)];
        } else if (current && line.rfind("version=", 0) == 0) {
            // Set only by a version line, so a file the tool reported no version for does not
            // collect frames.
            current->ok = true;
            std::sscanf(line.c_str(), "version=%d padding=%" SCNu64, &current->version, &current->padding);
        } else if (current && current->ok) {
            // Any other line after the version line is one frame, kept as the script printed it.
            current->frames.push_back(line);
        }
    }
    return views;
}

}  // namespace

std::map<std::string, ToolView> MutagenRead(const std::vector<std::string>& paths) {
    return ReadWithScript("id3_mutagen_dump.py", paths);
}

std::map<std::string, ToolView> EyeD3Read(const std::vector<std::string>& paths) {
    return ReadWithScript("id3_eyed3_dump.py", paths);
}

}  // namespace id3test
