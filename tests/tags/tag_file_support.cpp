// Helpers of the tag-class and tag-operation tests.
#include "tags/tag_file_support.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/byte_builders.h"
#include "support/narrow.h"
#include "support/run_python.h"
#include "support/temp_dir.h"

namespace tagtest {

namespace {

// Turns name/value pairs into field lists and lists back into printable lines, and runs Python so
// that mutagen reads the same audio file. The dump script takes its paths from standard input, one
// per line, and prints a file marker ahead of each reading. With translate=False mutagen leaves
// the frames as the tag's version stores them, and load_v1=False keeps an ID3v1 tag from standing
// in when no ID3v2 tag exists.
const char kDumpID3[] = R"(
import sys
import mutagen.id3 as id3

def text(values):
    return "|".join(str(v) for v in values)

for path in sys.stdin.read().split("\n"):
    if not path:
        continue
    print("file")
    try:
        tag = id3.ID3(path, translate=False, load_v1=False)
    except id3.ID3NoHeaderError:
        print("none")
        continue
    print("v2.%d size=%d padding=%d" % (tag.version[1], tag.size, tag._padding))
    for f in tag.values():
        if isinstance(f, id3.APIC):
            print("APIC type=%d mime=%s desc=%s bytes=%d" % (f.type, f.mime, f.desc, len(f.data)))
        elif isinstance(f, id3.COMM):
            print("COMM desc=%s %s" % (f.desc, text(f.text).replace("\r", "<CR>")))
        elif isinstance(f, id3.TXXX):
            print("TXXX desc=%s %s" % (f.desc, text(f.text)))
        elif isinstance(f, id3.TextFrame):
            print("%s %s" % (f.FrameID, text(f.text)))
        elif isinstance(f, id3.MCDI):
            print("MCDI " + f.data.hex())
        else:
            print(f.FrameID)
)";

}  // namespace


void Fill(XFieldList& list, const std::vector<std::pair<std::string, std::string>>& fields) {
    for (const auto& [name, value] : fields) {
        std::u16string key(name.begin(), name.end());
        // "@cover.png" loads the fixture cover.png as bytes, so a text value can't begin with "@".
        if (!value.empty() && value[0] == '@') {
            std::string bytes = testbytes::FixtureBytes(value.substr(1));
            list.AddData(key.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        } else {
            std::u16string text;  // each byte one Latin-1 character, so "\xE9" is U+00E9
            // The uint8_t step stops sign extension: where char is signed, 0xE9 cast directly
            // would become U+FFE9.
            for (char byte : value) text += char16_t(uint8_t(byte));
            list.AddText(key.c_str(), text.c_str());
        }
    }
}

std::vector<std::string> Lines(const XFieldList& list) {
    std::vector<std::string> lines;
    for (int64_t i = 0; i < list.Count(); ++i) {
        const XField& f = *list.At(i);
        lines.push_back(Narrow(f.key) + "=" +
                        (f.IsBinary() ? "<" + std::to_string(f.data.Size()) + " bytes>" : Narrow(f.value)));
    }
    return lines;
}

std::string Python(const std::string& snippet, const std::string& path) {
    // The path arrives on standard input, not inside the script text, so quotes or backslashes in
    // it need no escaping.
    std::string script = "import sys\nimport mutagen\nimport mutagen.id3 as id3\npath = sys.stdin.read()\n" + snippet;
    std::string output;
    EXPECT_TRUE(RunPython(script, path, output)) << output;
    return output;
}

std::vector<std::string> MutagenID3(const std::string& path) {
    std::string output;
    // The final newline leaves an empty last entry after the split, which the script skips.
    EXPECT_TRUE(RunPython(kDumpID3, path + "\n", output)) << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line != "file") lines.push_back(line);
    return lines;
}

}  // namespace tagtest
