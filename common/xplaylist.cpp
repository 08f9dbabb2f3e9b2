// XPlaylist: M3U and PLS texts read line by line into entries.
#include "common/xplaylist.h"

#include <cstring>
#include <map>

#include "common/xfield.h"
#include "common/xmemstream.h"

namespace {

bool Contains(const XString& text, const char16_t* needle) {
    const int32_t n = StrLenW(needle);
    for (int32_t i = 0; i + n <= text.Length(); ++i)
        if (std::memcmp(text.Data() + i, needle, size_t(n) * sizeof(char16_t)) == 0) return true;
    return false;
}

// URLs, UNC paths and paths with a drive stay as they are; a relative name loses one
// leading backslash and is not resolved against the playlist's location.
void ApplyPathRule(XString& name) {
    if (Contains(name, u"://") || FieldKeyStartsWith(name.Data(), u"\\\\") || Contains(name, u":\\")) return;
    if (name.GetAt(1) == u'\\') name.Delete(1, 1);
}

// Seconds as the playlist writes them, in milliseconds; the product wraps in 32 bits.
XString SecondsToMsText(int64_t seconds) { return XString::FromInt(int32_t(uint32_t(seconds) * 1000u)); }

void Trim(XString& line) {
    line.TrimLeft();
    line.TrimRight();
}

// Editors on Windows save playlists with a UTF-8 byte-order mark; widened byte by byte it
// would become part of the first line and hide its "#EXTM3U" or "[playlist]".
constexpr uint8_t kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

// The block copied into stream, positioned after a leading byte-order mark.
bool OpenText(const XByteBuffer& block, XMemStream& stream) {
    if (block.Size() != 0 && !stream.Write(block.Data(), int64_t(block.Size()))) return false;
    const bool bom = block.Size() >= sizeof kUtf8Bom && std::memcmp(block.Data(), kUtf8Bom, sizeof kUtf8Bom) == 0;
    return stream.Seek(bom ? int64_t(sizeof kUtf8Bom) : 0, 0);
}

// The value of the first line "<key><i>=" for every entry number i (decimal, no leading zero)
// up to last; the same lines that a search for each key from 1 to last would find, in one pass.
std::map<int64_t, XString> NumberedValues(const XStringList& lines, const char16_t* key, int64_t last) {
    std::map<int64_t, XString> values;
    const int32_t keyLength = StrLenW(key);
    for (int64_t l = 0; l < lines.Count(); ++l) {
        const XString& line = *lines.At(l);
        if (!FieldKeyStartsWith(line.Data(), key)) continue;
        int32_t p = keyLength;
        const char16_t* text = line.Data();
        if (text[p] < u'1' || text[p] > u'9') continue;
        uint64_t number = 0;  // twenty digits may wrap; they are refused below
        int32_t digits = 0;
        for (; text[p] >= u'0' && text[p] <= u'9'; ++p, ++digits) number = number * 10 + uint64_t(text[p] - u'0');
        if (digits > 19 || number > uint64_t(last) || text[p] != u'=') continue;
        values.emplace(int64_t(number), line.MidToEnd(p + 2));
    }
    return values;
}

}  // namespace

XString FindPrefixedLine(const char16_t* prefix, const XStringList& lines) {
    const int32_t n = StrLenW(prefix);
    for (int64_t i = 0; i < lines.Count(); ++i)
        if (FieldKeyStartsWith(lines.At(i)->Data(), prefix)) return lines.At(i)->MidToEnd(n + 1);
    return XString();
}

bool XPlaylist::LoadM3U(const XByteBuffer& block) {
    Clear();
    XMemStream stream;
    if (!OpenText(block, stream)) return false;
    XString line, pendingTitle, pendingLength;
    while (stream.ReadLine(line)) {
        Trim(line);
        ParseM3ULine(line, pendingTitle, pendingLength);
    }
    return true;
}

void XPlaylist::ParseM3ULine(XString& line, XString& pendingTitle, XString& pendingLength) {
    if (FieldKeyStartsWith(line.Data(), u"#EXTM3U")) return;
    if (FieldKeyStartsWith(line.Data(), u"#EXTINF:")) {
        XString rest = line.MidToEnd(9);
        Trim(rest);
        const int64_t seconds = rest.ToInt64();
        pendingLength = seconds == -1 ? XString(u"-1") : SecondsToMsText(seconds);
        const int32_t comma = rest.Find(u',', 1);
        if (comma != 0) pendingTitle = rest.MidToEnd(comma + 1);
        return;
    }
    if (line.IsEmpty()) {
        pendingTitle = u"";
        pendingLength = u"";
        return;
    }
    ApplyPathRule(line);
    XFieldList* entry = AddEntry();
    entry->AddText(u"filename", line.Data());
    if (!pendingLength.IsEmpty()) entry->AddText(u"length", pendingLength.Data());
    if (!pendingTitle.IsEmpty()) entry->AddText(u"title", pendingTitle.Data());
    pendingTitle = u"";
    pendingLength = u"";
}

bool XPlaylist::LoadPLS(const XByteBuffer& block) {
    Clear();
    XMemStream stream;
    if (!OpenText(block, stream)) return false;
    XStringList lines;
    XString line;
    while (stream.ReadLine(line)) {
        Trim(line);
        if (!line.IsEmpty()) lines.Add(line.Data());
    }
    return ParsePLS(lines);
}

bool XPlaylist::ParsePLS(const XStringList& lines) {
    if (lines.Count() == 0) return false;
    bool section = false;
    for (int64_t i = 0; i < lines.Count() && !section; ++i) section = FieldKeysMatch(lines.At(i)->Data(), u"[playlist]");
    if (!section) return false;
    const int64_t last = FindPrefixedLine(u"NumberOfEntries=", lines).ToInt64();
    if (last <= 0) return true;

    // A count far beyond the lines it comes with costs nothing: only numbers that have a line count.
    const std::map<int64_t, XString> titles = NumberedValues(lines, u"title", last);
    const std::map<int64_t, XString> lengths = NumberedValues(lines, u"length", last);
    for (auto& [number, file] : NumberedValues(lines, u"file", last)) {
        if (file.IsEmpty()) continue;
        XString name = file;
        ApplyPathRule(name);
        XFieldList* entry = AddEntry();
        entry->AddText(u"filename", name.Data());
        if (auto length = lengths.find(number); length != lengths.end() && !length->second.IsEmpty()) {
            const int64_t seconds = length->second.ToInt64();
            entry->AddText(u"length", seconds == -1 ? length->second.Data() : SecondsToMsText(seconds).Data());
        }
        if (auto title = titles.find(number); title != titles.end() && !title->second.IsEmpty())
            entry->AddText(u"title", title->second.Data());
    }
    return true;
}
