// Pointer list with inline slots, owning string list with its splitters, and the owning named list.
#pragma once

#include <cstdint>

#include "common/xstring.h"

// A growable array of pointers that does not own its items. The first sixteen live inline;
// a reset list starts over on the heap.
class XPtrList {
public:
    XPtrList();
    ~XPtrList();
    // The inline slots would be shared or lost by a copy.
    XPtrList(const XPtrList&) = delete;
    XPtrList& operator=(const XPtrList&) = delete;

    void Grow();
    // -1 or any index past the end appends.
    void InsertAt(int64_t index, void* item);
    void RemoveAt(int64_t index);
    // Releases a heap array; the items themselves are left alone.
    void Reset();

    int64_t Count() const { return count; }
    int64_t Capacity() const { return capacity; }
    int64_t GrowBy() const { return growBy; }
    void* At(int64_t index) const { return index >= 0 && index < count ? items[index] : nullptr; }

private:
    static constexpr int64_t kInlineSlots = 16;
    static constexpr int64_t kFirstGrowBy = 32;
    static constexpr int64_t kMaxGrowBy = 500000;

    void** items;
    int64_t count;
    int64_t capacity;
    int64_t growBy;
    void* inlineItems[kInlineSlots];

    void ReleaseHeapArray();
};

// Destroys one heap XString made by a list.
void DeleteXString(XString* string);

// An XPtrList of heap XString objects that it owns.
class XStringList : private XPtrList {
public:
    XStringList() = default;
    ~XStringList();
    XStringList(const XStringList&) = delete;
    XStringList& operator=(const XStringList&) = delete;

    // A null text adds an empty string.
    void Add(const char16_t* text, uint64_t userData = 0);
    void InsertAt(int64_t index, const char16_t* text);
    void RemoveAt(int64_t index);
    void Clear();

    // NUL-terminated pieces ended by an empty one; "[Empty]" stands for the empty string.
    void FromMultiString(const char16_t* text);
    // Appends the pieces between carriage returns (n CRs give n + 1 pieces).
    void SplitCR(const char16_t* text);
    // Replaces target's content with the lines of text; CR ends a line, LFs right after it are skipped.
    static void SplitLines(const char16_t* text, XStringList& target);

    using XPtrList::Capacity;
    using XPtrList::Count;
    using XPtrList::GrowBy;
    XString* At(int64_t index) const { return static_cast<XString*>(XPtrList::At(index)); }

private:
    // Appends the characters in [from, to).
    void AddPiece(const char16_t* from, const char16_t* to);
};

// Owns items of one type, keeps a parallel list of (empty) names and a current item.
template <class T>
class XNamedList {
public:
    XNamedList() = default;
    ~XNamedList() { Clear(); }
    XNamedList(const XNamedList&) = delete;
    XNamedList& operator=(const XNamedList&) = delete;

    // Appends a default item with an empty name and makes it current.
    T* Add() {
        T* item = new T();
        items.InsertAt(items.Count(), item);
        names.InsertAt(names.Count(), u"");
        current = item;
        return item;
    }

    // Deletes the item and its name; current becomes none when it was that item.
    void RemoveAt(int64_t index) {
        T* item = At(index);
        if (!item) return;
        if (current == item) current = nullptr;
        delete item;
        items.RemoveAt(index);
        names.RemoveAt(index);
    }

    void Clear() {
        for (int64_t i = 0; i < items.Count(); ++i) delete At(i);
        items.Reset();
        names.Clear();
        current = nullptr;
    }

    int64_t Count() const { return items.Count(); }
    T* At(int64_t index) const { return static_cast<T*>(items.At(index)); }
    T* Current() const { return current; }
    void SetCurrent(T* item) { current = item; }
    const XStringList& Names() const { return names; }

private:
    XPtrList items;
    XStringList names;
    T* current = nullptr;
};
