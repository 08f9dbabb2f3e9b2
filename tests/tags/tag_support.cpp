// Scratch files and field-list dumps for the tag-class tests.
#include "tags/tag_support.h"

#include "platform/file_io.h"
#include "support/wide.h"

namespace tagtest {

namespace {

// Keeps test files in scratch directories and converts field lists to and from text with one line
// per field. FillText builds a list from such text and Dump prints one; both spell a carriage
// return as <CR>, so that it stays visible in a comparison. Scratch holds the file that a tag
// class works on.
std::string ShowCR(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\r' ? std::string("<CR>") : std::string(1, c);
    return out;
}

std::string Utf8(const XString& text) {
    XString copy(text);
    return copy.ToUtf8();
}

}  // namespace

const std::string& Audio() {
    static const std::string bytes = FixtureBytes("lame_mpeg25_8k_mono.mp3");
    return bytes;
}

// dir must be declared ahead of path in the class, because members are initialised in declaration
// order and path is built from dir.
Scratch::Scratch(const std::string& bytes, const std::string& name) : path(dir.File(name)) {
    WriteWholeFile(path, bytes);
}

std::u16string Scratch::WidePath() const { return Wide(path); }

bool Scratch::Open(XFile& file) const {
    return file.Open(WidePath().c_str(), platform::GENERIC_READ | platform::GENERIC_WRITE, platform::OPEN_EXISTING);
}

std::string Dump(const XFieldList& list) {
    std::string out;
    for (int64_t i = 0; i < list.Count(); ++i) {
        const XField* field = list.At(i);
        out += Utf8(field->key) + "=";
        out += field->IsBinary() ? "<" + std::to_string(field->data.Size()) + " bytes>" : ShowCR(Utf8(field->value));
        out += "\n";
    }
    return out;
}

void FillText(XFieldList& list, const std::string& lines) {
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        // A last line without a newline ends at the text's end; start then passes the size and the
        // loop stops.
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        start = end + 1;
        // Only the first '=' splits, so "a=b=c" gives key a and value b=c.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        for (size_t at; (at = value.find("<CR>")) != std::string::npos;) value.replace(at, 4, "\r");
        list.AddText(XString(line.substr(0, eq).c_str(), true).Data(), XString(value.c_str(), true).Data());
    }
}

std::string Quote(const std::string& path) { return "'" + path + "'"; }

}  // namespace tagtest
