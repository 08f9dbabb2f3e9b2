// XPtrList growth and editing; XStringList ownership and its three splitters.
#include "common/xlist.h"

#include <algorithm>
#include <cstring>

XPtrList::XPtrList() : items(inlineItems), count(0), capacity(kInlineSlots), growBy(kFirstGrowBy), inlineItems{} {}

XPtrList::~XPtrList() { ReleaseHeapArray(); }

void XPtrList::ReleaseHeapArray() {
    if (items != inlineItems) delete[] items;
    items = nullptr;
}

void XPtrList::Grow() {
    auto* grown = new void*[size_t(capacity + growBy)];
    if (items) std::memcpy(grown, items, size_t(capacity) * sizeof(void*));
    ReleaseHeapArray();
    items = grown;
    capacity += growBy;
    growBy = std::min(2 * growBy, kMaxGrowBy);
}

void XPtrList::InsertAt(int64_t index, void* item) {
    if (index < 0 || index > count) index = count;
    if (count == capacity) Grow();
    std::memmove(items + index + 1, items + index, size_t(count - index) * sizeof(void*));
    items[index] = item;
    ++count;
}

void XPtrList::RemoveAt(int64_t index) {
    if (index < 0 || index >= count) return;
    std::memmove(items + index, items + index + 1, size_t(count - index - 1) * sizeof(void*));
    --count;
}

void XPtrList::Reset() {
    ReleaseHeapArray();
    count = 0;
    capacity = 0;
    growBy = kFirstGrowBy;
}

void DeleteXString(XString* string) { delete string; }

XStringList::~XStringList() { Clear(); }

void XStringList::Add(const char16_t* text, uint64_t userData) {
    auto* string = new XString(text);
    string->SetUserData(userData);
    XPtrList::InsertAt(Count(), string);
}

void XStringList::InsertAt(int64_t index, const char16_t* text) { XPtrList::InsertAt(index, new XString(text)); }

void XStringList::RemoveAt(int64_t index) {
    if (index < 0 || index >= Count()) return;
    DeleteXString(At(index));
    XPtrList::RemoveAt(index);
}

void XStringList::Clear() {
    for (int64_t i = 0; i < Count(); ++i) DeleteXString(At(i));
    Reset();
}

void XStringList::AddPiece(const char16_t* from, const char16_t* to) {
    XString piece;
    piece.Assign(from, int32_t(to - from) + 1);  // the unit at `to` is the separator or the NUL
    piece.Data()[to - from] = 0;
    Add(piece.Data());
}

void XStringList::FromMultiString(const char16_t* text) {
    // A piece starting this far in means the list's terminator was missing.
    constexpr int64_t kMaxOffsetBytes = 2000000000;
    Clear();
    if (!text) return;
    for (const char16_t* piece = text;
         *piece && int64_t(piece - text) * int64_t(sizeof(char16_t)) < kMaxOffsetBytes;) {
        int length = StrLenW(piece);
        XString string(piece);
        Add(string == u"[Empty]" ? u"" : piece);
        piece += length + 1;
    }
}

void XStringList::SplitCR(const char16_t* text) {
    if (!text || !*text) return;
    const char16_t* start = text;
    for (const char16_t* p = text;; ++p) {
        if (*p != u'\r' && *p) continue;
        AddPiece(start, p);
        if (!*p) return;
        start = p + 1;
    }
}

void XStringList::SplitLines(const char16_t* text, XStringList& target) {
    XString copy(text);  // text may be one of target's own strings
    target.Clear();
    const char16_t* p = copy.Data();
    while (*p) {
        const char16_t* end = p;
        while (*end && *end != u'\r') ++end;
        target.AddPiece(p, end);
        if (!*end) return;
        p = end + 1;
        while (*p == u'\n') ++p;
    }
}
