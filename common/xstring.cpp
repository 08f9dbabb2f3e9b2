// XString storage, editing, extraction and conversions.
#include "common/xstring.h"

#include <cstring>
#include <new>

#include "platform/codepage.h"

int StrLenW(const char16_t* text) {
    int n = 0;
    while (text[n]) ++n;
    return n;
}

int StrLenA(const char* text) { return int(std::strlen(text)); }

void CopyWideChars(char16_t* destination, const char16_t* source, int n) {
    // AutoLength counts the terminator in, so the copy ends with a NUL; an explicit n copies just
    // that many units.
    if (n == AutoLength) n = StrLenW(source) + 1;
    // Source and destination may overlap (a string appended to itself).
    std::memmove(destination, source, size_t(n) * sizeof(char16_t));
}

// count includes the terminator, so the empty string has count 1 and Length() 0. data points at
// the inline buffer until a text needs more than its 128 units; OnHeap() compares the two pointers
// to decide whether data must be freed.
XString::XString()
    : data(inlineBuffer), count(1), userData(0), narrowCache(nullptr), narrowCacheSize(0), capacity(kInlineUnits) {
    inlineBuffer[0] = 0;
}

// The default constructor runs first because Assign reads capacity and data. The user value is
// copied along, but the narrow cache is not: the copy builds its own when asked.
XString::XString(const XString& other) : XString() {
    userData = other.userData;
    Assign(other.data, other.count);
}

XString::XString(const char16_t* text) : XString() { Assign(text, 0); }

XString::XString(const char* text, bool utf8) : XString() {
    if (!text) return;
    if (utf8) {
        int n = StrLenA(text);
        // A UTF-8 byte never yields more than one UTF-16 unit, so the byte count plus the
        // terminator bounds the result, with a little room to spare.
        int32_t units = n + 3;
        if (units > kInlineUnits) {
            data = new char16_t[size_t(units)];
            capacity = units;
        }
        std::memset(data, 0, size_t(units) * sizeof(char16_t));
        int converted = platform::MultiByteToWideChar(platform::CP_UTF8, 0, text, -1, data, n + 2);
        // The source length of -1 makes the conversion include the terminator in its result, which
        // is just what count needs. A failed conversion leaves the empty string.
        count = converted > 0 ? converted : 1;
        if (converted <= 0) data[0] = 0;
        return;
    }
    *this = text;
}

XString::~XString() {
    if (OnHeap()) delete[] data;
    data = inlineBuffer;
    capacity = kInlineUnits;
    FreeNarrow();
}

XString XString::FromInt(int32_t value) { return Int64ToString(value); }

XString XString::FromInt64(int64_t value) { return Int64ToString(value); }

// units includes the terminator, and 0 means that the text is measured up to its NUL. A null text
// gives the empty string and keeps the block for later use.
void XString::Assign(const char16_t* text, int32_t units) {
    if (!text) {
        count = 1;
        data[0] = 0;
        return;
    }
    if (text == data && (units == 0 || units == count)) return;  // own text onto itself
    if (units == 0) units = StrLenW(text) + 1;
    if (capacity < units) {
        auto* block = new char16_t[size_t(units < 1 ? 1 : units)];
        std::memcpy(block, text, size_t(units) * sizeof(char16_t));  // text may live in the old block
        if (OnHeap()) delete[] data;
        data = block;
        capacity = units < 1 ? 1 : units;
    } else {
        // memmove, because text may point into this string's own buffer, for instance at a later
        // part of it.
        std::memmove(data, text, size_t(units) * sizeof(char16_t));
    }
    count = units;
}

// Unlike the copy constructor, assignment leaves the user value alone. The result is a copy, not a
// reference, so changing it does not change this string.
XString XString::operator=(const XString& other) {
    if (&other != this) Assign(other.data, other.count);
    return *this;
}

XString XString::operator=(const char16_t* text) {
    Assign(text, 0);
    return *this;
}

XString XString::operator=(const char* ansiText) {
    if (!ansiText) {
        count = 1;
        data[0] = 0;
        return *this;
    }
    // The first call only measures and returns the units with the terminator. The old text is not
    // needed for the conversion, so a larger block replaces it without copying.
    int units = platform::MultiByteToWideChar(platform::CP_ACP, 0, ansiText, -1, nullptr, 0);
    if (units <= 0) {
        count = 1;
        data[0] = 0;
        return *this;
    }
    if (capacity < units) {
        auto* block = new char16_t[size_t(units)];
        if (OnHeap()) delete[] data;
        data = block;
        capacity = units;
    }
    int converted = platform::MultiByteToWideChar(platform::CP_ACP, 0, ansiText, -1, data, capacity);
    count = converted > 0 ? converted : 1;
    if (converted <= 0) data[0] = 0;
    return *this;
}

// The old text is discarded and count is not updated: the caller must write the new text with its
// terminator and set count, as Mid does.
void XString::Reallocate(int32_t units) {
    if (units < 1) units = 1;
    auto* block = new char16_t[size_t(units)];
    if (OnHeap()) delete[] data;
    data = block;
    capacity = units;
}

void XString::FreeNarrow() {
    delete[] narrowCache;
    narrowCache = nullptr;
    narrowCacheSize = 0;
}

char16_t XString::GetAt(int32_t position) const {
    // AutoLength asks for the last character; in an empty string this becomes position 0 and the
    // range check returns 0.
    if (position == AutoLength) position = count - 1;
    if (position < 1 || position > count - 1) return 0;
    return data[position - 1];
}

bool XString::operator==(const char16_t* text) const {
    if (!text) return false;
    // Up to the first terminator of either side: a NUL inside the string ends its text here
    // too, and nothing past the other text's NUL is read.
    for (int32_t i = 0;; ++i) {
        if (data[i] != text[i]) return false;
        if (data[i] == 0) return true;
    }
}

// Positions are 1-based for both start and result, which leaves 0 free to mean "not found" or a
// start outside the text.
int32_t XString::Find(char16_t ch, int32_t start) const {
    if (start < 1 || start > count - 1) return 0;
    for (int32_t i = start; i <= count - 1; ++i)
        if (data[i - 1] == ch) return i;
    return 0;
}

XString XString::operator+=(const XString& other) {
    int32_t otherCount = other.count;
    // Both counts include a terminator and only one remains: "ab" (3) plus "cd" (3) gives 5. The
    // copy starts at count - 1, over the old terminator.
    int32_t newCount = count + otherCount - 1;
    if (&other == this) {
        // Growing may free our own block: copy the text first.
        XString copy(*this);
        EnsureCapacity(newCount, 25);
        CopyWideChars(data + count - 1, copy.data, otherCount);
    } else {
        EnsureCapacity(newCount, 25);
        CopyWideChars(data + count - 1, other.data, otherCount);
    }
    count = newCount;
    return *this;
}

XString XString::operator+=(const char16_t* text) {
    int32_t textCount = StrLenW(text) + 1;
    int32_t newCount = count + textCount - 1;
    if (text >= data && text < data + capacity) {
        XString copy(text);  // text points into this string, which may move
        EnsureCapacity(newCount, 25);
        CopyWideChars(data + count - 1, copy.data, textCount);
    } else {
        EnsureCapacity(newCount, 25);
        CopyWideChars(data + count - 1, text, textCount);
    }
    count = newCount;
    return *this;
}

XString XString::Append(const XString& other) { return Append(other.data); }

// The text is joined in a separate string, so text may point into this one. Building it from data
// ends the old text at its first NUL.
XString XString::Append(const char16_t* text) {
    XString copy(data);
    copy += text;
    *this = copy.data;
    return *this;
}

void XString::Cat(const char16_t* text) {
    int32_t length = StrLenW(text);
    if (length == 0) return;
    int32_t newCount = count + length;
    if (text >= data && text < data + capacity) {
        XString copy(text);
        // The slack grows with the text, so that many small appends rarely reallocate: a newCount
        // of 150 that no longer fits gives a capacity of 200.
        EnsureCapacity(newCount, newCount / 3);
        CopyWideChars(data + count - 1, copy.data, length + 1);
    } else {
        EnsureCapacity(newCount, newCount / 3);
        CopyWideChars(data + count - 1, text, length + 1);
    }
    count = newCount;
}

// Growing keeps the text but moves it, so pointers taken from Data() before the call no longer
// hold. When the capacity suffices, nothing moves and slack is ignored.
void XString::EnsureCapacity(int32_t units, int32_t slack) {
    if (capacity >= units) return;
    int32_t newCapacity = units + slack;
    auto* block = new char16_t[size_t(newCapacity)];
    std::memcpy(block, data, size_t(count) * sizeof(char16_t));
    if (OnHeap()) delete[] data;
    data = block;
    capacity = newCapacity;
}

void XString::SetLength(int32_t length) {
    EnsureCapacity(length + 1, 0);
    // Growth is filled with spaces from the old terminator on: "ab" set to length 4 becomes "ab"
    // and two spaces. For a shorter length the loop does not run and the text is cut.
    for (int32_t i = count - 1; i < length; ++i) data[i] = u' ';
    data[length] = 0;
    count = length + 1;
}

void XString::TrimLeft() {
    int32_t n = 0;
    while (n < count - 1 && data[n] == u' ') ++n;
    if (n == 0) return;
    // count - n units include the terminator, so the shortened text needs no new one. Only spaces
    // are trimmed; tabs stay.
    std::memmove(data, data + n, size_t(count - n) * sizeof(char16_t));
    count -= n;
}

void XString::TrimRight() {
    while (count > 1 && data[count - 2] == u' ') {
        --count;
        data[count - 1] = 0;
    }
}

// Both positions are 1-based and inclusive, and a to past the end is clipped. Deleting 2 to 3 from
// "abcd" moves the two units "d" and NUL to index 1, leaving "ad" with count 3.
void XString::Delete(int32_t from, int32_t to) {
    if (from < 1 || from > count - 1 || to < from) return;
    if (to > count - 1) to = count - 1;
    int32_t removed = to - from + 1;
    std::memmove(data + from - 1, data + to, size_t(count - to) * sizeof(char16_t));
    count -= removed;
}

void XString::Insert(const char16_t* text, int32_t position) {
    if (!text || !text[0]) return;
    XString copy(text);  // text may point into this string
    int32_t length = copy.Length();
    EnsureCapacity(count + length, 32);
    // Position count is allowed and means appending, since it names the terminator's place.
    // Inserting "xy" at 2 into "abc" shifts "bc" and its NUL by two and gives "axybc".
    if (position < 1 || position > count) return;
    std::memmove(data + position - 1 + length, data + position - 1, size_t(count - position + 1) * sizeof(char16_t));
    std::memcpy(data + position - 1, copy.data, size_t(length) * sizeof(char16_t));
    count += length;
}

void XString::Replace(const char16_t* find, const char16_t* with) {
    int32_t findLength = StrLenW(find);
    if (findLength == 0) return;
    // Both arguments are copied because they may point into this string, which Delete and Insert
    // change.
    XString findCopy(find), withCopy(with ? with : u"");
    int32_t withLength = withCopy.Length();
    int32_t pos = 1;
    while (pos >= 1 && pos <= count - 1) {
        int32_t found = 0;
        for (int32_t p = pos; p + findLength - 1 <= count - 1; ++p) {
            if (std::memcmp(data + p - 1, findCopy.data, size_t(findLength) * sizeof(char16_t)) == 0) {
                found = p;
                break;
            }
        }
        if (found == 0) break;
        Delete(found, found + findLength - 1);
        Insert(withCopy.data, found);
        // The search goes on behind the inserted text, so replacing "a" with "aa" ends. Text
        // joined by a removal is not searched again: removing "ab" from "aabb" leaves "ab".
        pos = found + withLength;
    }
}

XString XString::Mid(int32_t from, int32_t to) const {
    XString result;
    // The end is clipped, but a start outside the text gives an empty result: Mid(2, 9) of "abcd"
    // is "bcd".
    if (to > count - 1) to = count - 1;
    if (from < 1 || from > count - 1 || to < from) return result;
    int32_t n = to - from + 1;
    if (n + 1 > kInlineUnits) result.Reallocate(n + 1);
    std::memcpy(result.data, data + from - 1, size_t(n) * sizeof(char16_t));
    result.data[n] = 0;
    result.count = n + 1;
    return result;
}

XString XString::Left(int32_t n) const { return Mid(1, n); }

XString XString::Right(int32_t n) const {
    // count is Length() + 1, so from is already 1-based: the last 2 of "abcd" start at 5 - 2 = 3.
    // An n beyond the length gives the whole text.
    int32_t from = count - n;
    return Mid(from < 1 ? 1 : from, count - 1);
}

XString XString::MidToEnd(int32_t from) const { return Mid(from, count - 1); }

// Only ASCII letters change. The result is built from the text alone, so it does not carry the
// user value.
XString XString::ToUpper() const {
    XString result(data);
    for (int32_t i = 0; i < result.count - 1; ++i)
        if (result.data[i] >= u'a' && result.data[i] <= u'z') result.data[i] = char16_t(result.data[i] - 32);
    return result;
}

XString XString::ToLower() const {
    XString result(data);
    for (int32_t i = 0; i < result.count - 1; ++i)
        if (result.data[i] >= u'A' && result.data[i] <= u'Z') result.data[i] = char16_t(result.data[i] + 32);
    return result;
}

void XString::ReplaceNarrowCache(uint64_t size) {
    // A block of exactly the same size is reused, so its address stays; another size frees it, and
    // pointers returned earlier by ToAnsi or ToUtf8 end with it.
    if (size == narrowCacheSize && narrowCache) return;
    FreeNarrow();
    narrowCache = new char[size];
    narrowCacheSize = size;
}

// The string keeps ownership of the returned text, which ToAnsi and ToUtf8 share: the next call of
// either overwrites or frees it.
const char* XString::ToAnsi() {
    int needed = platform::WideCharToMultiByte(platform::CP_ACP, 0, data, -1, nullptr, 0, nullptr, nullptr) + 4;
    ReplaceNarrowCache(uint64_t(needed));
    std::memset(narrowCache, 0, narrowCacheSize);
    platform::WideCharToMultiByte(platform::CP_ACP, 0, data, -1, narrowCache, needed, nullptr, nullptr);
    return narrowCache;
}

const char* XString::ToUtf8() {
    // A UTF-16 unit takes at most 3 bytes in UTF-8, so this bound holds without a measuring call.
    uint64_t needed = (uint64_t(count) * 3 + 6) * 2;
    ReplaceNarrowCache(needed);
    std::memset(narrowCache, 0, narrowCacheSize);
    int room = needed > 0x7FFFFFFF ? 0x7FFFFFFF : int(needed);
    platform::WideCharToMultiByte(platform::CP_UTF8, 0, data, -1, narrowCache, room, nullptr, nullptr);
    return narrowCache;
}

// Leading spaces are skipped, a sign counts only as the first character, and the first other
// non-digit ends the number: " -12ms" gives -12, and text without digits gives 0.
int64_t XString::ToInt64() const {
    XString copy(*this);
    copy.TrimLeft();
    uint64_t value = 0;  // wraps without overflow checks, like the original arithmetic
    bool negative = false;
    for (int32_t i = 1; i <= copy.Length(); ++i) {
        char16_t c = copy.data[i - 1];
        if (i == 1 && c == u'-') {
            negative = true;
        } else if (i == 1 && c == u'+') {
            continue;
        } else if (c >= u'0' && c <= u'9') {
            value = value * 10 + uint64_t(c - u'0');
        } else {
            break;
        }
    }
    return int64_t(negative ? 0 - value : value);
}

XString Int64ToString(int64_t value) {
    XString result;
    if (value == 0) return XString(u"0");
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude has no
    // positive signed counterpart.
    uint64_t magnitude = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
    char16_t digits[24];
    int n = 0;
    while (magnitude) {
        digits[n++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    }
    // The digits were collected from the lowest up, so the sign goes last and the reversal puts it
    // in front: -120 is held as "021-". At most 20 units and the terminator are needed.
    if (value < 0) digits[n++] = u'-';
    char16_t text[24];
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = 0;
    result = text;
    return result;
}
