// XPlaylist: the entries of an M3U or PLS playlist text, one field list per entry.
#pragma once

#include "common/xbytebuffer.h"
#include "common/xfieldlist.h"
#include "common/xlist.h"
#include "common/xstring.h"

// The rest of the first line that begins with prefix (A-Z folded); empty when no line does.
XString FindPrefixedLine(const char16_t* prefix, const XStringList& lines);

// Entries in playlist order, each with "filename", then "length" (ms) and "title" when the
// playlist gives them; the current entry is the one added last.
class XPlaylist : public XNamedList<XFieldList> {
public:
    // The block's Size() counts the text bytes. False only when the text cannot be copied.
    bool LoadM3U(const XByteBuffer& block);
    // False when the text cannot be copied, has no non-empty line or no "[playlist]" line.
    bool LoadPLS(const XByteBuffer& block);

    // One trimmed M3U line; an "#EXTINF:" line leaves its values for the next entry line.
    void ParseM3ULine(XString& line, XString& pendingTitle, XString& pendingLength);
    // The trimmed non-empty lines of a PLS text.
    bool ParsePLS(const XStringList& lines);

    XFieldList* AddEntry() { return Add(); }
};
