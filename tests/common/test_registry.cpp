// Registry reads of the common library: typed strings, the international settings and DWORD settings.
#include "common/registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "support/scoped_registry.h"

namespace {

const char kIntl[] = "Control Panel\\International";

TEST(RegReadInternational, ReadsTextValuesWhateverTheirStoredSize) {
    // In these lines hex(1) is REG_SZ, hex(2) is REG_EXPAND_SZ and plain hex is REG_BINARY, with
    // UTF-16 units stored low byte first: 41,00 is "A". The binary row holds a valid "A" and its
    // NUL but still reads as empty, because the type decides.
    struct {
        const char* line;
        const char16_t* expected;
    } cases[] = {
        {"\"V\"=\"abc\"", u"abc"},
        {"\"V\"=hex(2):25,00,41,00,25,00,00,00", u"%A%"},  // taken as it stands
        {"\"V\"=hex(1):41,00,42", u"AB"},                  // odd size, no NUL
        {"\"V\"=hex(1):41,00,42,00", u"AB"},               // even size, no NUL
        {"\"V\"=hex(1):41,00,00,00,42,00,00,00", u"A"},    // up to the first NUL
        {"\"V\"=dword:00000005", u""},
        {"\"V\"=hex:41,00,00,00", u""},
        {"\"W\"=\"other\"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each row gets a store with a single value that lasts for one pass of the loop, so no row
        // sees the value of another.
        ScopedRegistry store(RegistryFile(kIntl, {c.line}));
        EXPECT_TRUE(RegReadInternational(u"V") == c.expected);
    }
    ScopedRegistry empty;
    EXPECT_TRUE(RegReadInternational(u"V").IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(empty.Path())) << "the key is created by the read";
}

TEST(RegQueryString, FillsTheBufferWithZerosWhenTheReadFails) {
    ScopedRegistry store(RegistryFile("Software\\Q", {"\"Text\"=\"hi\"", "\"Expand\"=hex(2):78,00,00,00",
                                                      "\"Number\"=dword:00000007"}));
    // The type check is not symmetrical: a stored REG_EXPAND_SZ satisfies a request for REG_SZ,
    // but a stored REG_SZ does not satisfy one for REG_EXPAND_SZ.
    struct {
        const char16_t* name;
        platform::DWORD bufferBytes;
        platform::DWORD expectedType;
        bool failed;
        const char16_t* text;
    } cases[] = {
        {u"Text", 16, platform::REG_SZ, false, u"hi"},
        {u"Expand", 16, platform::REG_SZ, false, u"x"},
        {u"Text", 4, platform::REG_SZ, true, u""},  // too small for "hi" and its NUL
        {u"Number", 16, platform::REG_SZ, true, u""},
        {u"Text", 16, platform::REG_EXPAND_SZ, true, u""},
        {u"Missing", 16, platform::REG_SZ, true, u""},
    };
    for (const auto& c : cases) {
        // The largest bufferBytes is 16, or eight units, so the ninth is a guard that the call
        // must leave alone.
        char16_t buffer[9];
        // The fill is not zero, so the zeros found after a failed read must come from the call
        // itself.
        std::memset(buffer, 0xAB, sizeof buffer);
        // Starts as the opposite of the expected result, so the call has to set the flag on
        // success as well as on failure.
        bool failed = !c.failed;
        RegQueryString(buffer, c.bufferBytes, c.expectedType, c.name, platform::HKEY_CURRENT_USER, u"Software\\Q",
                       &failed);
        EXPECT_EQ(failed, c.failed);
        EXPECT_TRUE(XString(buffer) == c.text);
        if (c.failed) {
            // A failed read clears the full size passed in and not just the first unit: 4 bytes
            // mean two zero units, 16 bytes mean eight.
            for (platform::DWORD i = 0; i < c.bufferBytes / 2; ++i) EXPECT_EQ(buffer[i], 0);
        }
        EXPECT_EQ(buffer[8], 0xABAB) << "nothing is written past the buffer";
    }
}

TEST(RegReadDwordSetting, OnlyARegDwordCounts) {
    ScopedRegistry store(RegistryFile("Software\\T", {"\"Dword\"=dword:00000400", "\"Zero\"=dword:00000000",
                                                      "\"Text\"=\"5\"", "\"Binary\"=hex:05,00,00,00"}));
    struct {
        const char16_t* name;
        platform::DWORD expected;
    } cases[] = {{u"Dword", 0x400}, {u"Zero", 0}, {u"Text", 77}, {u"Binary", 77}, {u"Missing", 77}};
    // 77 is the default passed in. The stored zero must come back as 0 and not be taken for a
    // missing value, while the four binary bytes give 77 although they have the size of a DWORD.
    for (const auto& c : cases) EXPECT_EQ(RegReadDwordSetting(u"Software\\T", c.name, 77), c.expected);
}

TEST(RegOpenOrCreateKey, ANullOrEmptySubkeyOpensNothing) {
    ScopedRegistry store;
    for (const char16_t* subkey : {static_cast<const char16_t*>(nullptr), u""}) {
        // Starts as a non-null dummy, so the null found afterwards shows that the call resets the
        // key even when it opens nothing. The return value is the address that was passed in.
        platform::HKEY key = reinterpret_cast<platform::HKEY>(1);
        EXPECT_EQ(RegOpenOrCreateKey(&key, platform::KEY_QUERY_VALUE, platform::HKEY_CURRENT_USER, subkey), &key);
        EXPECT_EQ(key, nullptr);
    }
    // Reading an absent key can create the store, as the international test shows; a null or empty
    // subkey must not get that far.
    EXPECT_FALSE(std::filesystem::exists(store.Path()));
    platform::HKEY key = nullptr;
    RegOpenOrCreateKey(&key, platform::KEY_QUERY_VALUE, nullptr, u"Software");  // no root: the null default
    EXPECT_EQ(key, nullptr);
}

}  // namespace
