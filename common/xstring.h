// XString: the system's UTF-16 string with an inline buffer, 1-based positions and a user value.
#pragma once

#include <cstdarg>
#include <cstdint>

constexpr int AutoLength = -12345;

class XString {
public:
    XString();
    XString(const XString& other);
    XString(const char16_t* text);  // NOLINT: implicit like the system's own text literals
    XString(const char* text, bool utf8);
    ~XString();

    static XString FromInt(int32_t value);
    static XString FromInt64(int64_t value);

    void Assign(const char16_t* text, int32_t count);
    XString operator=(const XString& other);
    XString operator=(const char16_t* text);
    XString operator=(const char* ansiText);
    void Reallocate(int32_t units);
    void FreeNarrow();

    char16_t GetAt(int32_t position) const;
    bool operator==(const char16_t* text) const;
    int32_t Find(char16_t ch, int32_t start) const;

    XString operator+=(const XString& other);
    XString operator+=(const char16_t* text);
    XString Append(const XString& other);
    XString Append(const char16_t* text);
    void Cat(const char16_t* text);

    void EnsureCapacity(int32_t units, int32_t slack);
    void SetLength(int32_t length);
    void TrimLeft();
    void TrimRight();
    void Delete(int32_t from, int32_t to);
    void Insert(const char16_t* text, int32_t position);
    void Replace(const char16_t* find, const char16_t* with);

    XString Mid(int32_t from, int32_t to) const;
    XString Left(int32_t n) const;
    XString Right(int32_t n) const;
    XString MidToEnd(int32_t from) const;
    XString ToUpper() const;
    XString ToLower() const;
    // MakeLongPath of this text (defined with the file layer).
    XString ToLongPath(int32_t limit) const;

    const char* ToAnsi();
    const char* ToUtf8();
    int64_t ToInt64() const;
    double ToDouble() const;

    // printf-style formatting with the system's own formatter; every argument slot is
    // 8 bytes (%d/%i/%u/%x/%X take the low 32 bits, %f a double, %s a char16_t*).
    void Format(const char16_t* format, ...);
    void FormatV(const char16_t* format, va_list args);
    void FormatOwn(const char16_t* format, va_list args);

    const char16_t* Data() const { return data; }
    char16_t* Data() { return data; }
    int32_t Count() const { return count; }
    int32_t Length() const { return count - 1; }
    bool IsEmpty() const { return count <= 1; }
    int32_t Capacity() const { return capacity; }
    uint64_t UserData() const { return userData; }
    void SetUserData(uint64_t value) { userData = value; }
    uint64_t NarrowCacheSize() const { return narrowCacheSize; }

    // The raw setter for callers that wrote into Data() themselves.
    void SetCount(int32_t units) { count = units; }

private:
    static constexpr int32_t kInlineUnits = 128;

    char16_t* data;
    int32_t count;
    uint64_t userData;
    char16_t inlineBuffer[kInlineUnits];
    char* narrowCache;
    uint64_t narrowCacheSize;
    int32_t capacity;

    bool OnHeap() const { return data != inlineBuffer; }
    void ReplaceNarrowCache(uint64_t size);
};

int StrLenW(const char16_t* text);
int StrLenA(const char* text);
void CopyWideChars(char16_t* destination, const char16_t* source, int n);
XString Int64ToString(int64_t value);

// Number formatting beyond plain decimal integers.
XString UInt64ToHex16(uint64_t value);
XString UInt64ToHex(uint64_t value);
XString UInt64ToString(uint64_t value);
XString DoubleToString(double value, uint32_t decimals, bool keepTrailingZeros);
