// The registry calls over the store file: export syntax, Win32 results, durability and concurrency.
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "support/scoped_registry.h"

using namespace platform;

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the little-endian bytes in which registry text is passed: U+00E9 becomes E9 00. With the
// terminator "abc" takes 8 bytes; withNul = false yields data that lacks it.
Bytes Utf16(std::u16string_view text, bool withNul = true) {
    Bytes bytes;
    for (char16_t u : text) bytes.insert(bytes.end(), {uint8_t(u & 0xFF), uint8_t(u >> 8)});
    if (withNul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Opens the key below HKEY_CURRENT_USER and creates it when it is missing, so even a read through
// this helper can change the store. The caller must close the handle. On failure the expectation
// is recorded and the null handle is returned.
HKEY Open(const char16_t* subKey, REGSAM access = KEY_QUERY_VALUE | KEY_SET_VALUE, DWORD* disposition = nullptr) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey, 0, u"", 0, access, nullptr, &key, disposition), 0);
    return key;
}

struct Read {
    LONG code;
    DWORD type;
    Bytes data;
};

// Reads one value through a handle that may only query. The buffer limits test values to 4096
// bytes; a larger one would come back as an error code. After any failure data is empty, so a
// comparison cannot succeed on leftover bytes.
Read Query(const char16_t* subKey, const char16_t* name) {
    HKEY key = Open(subKey, KEY_QUERY_VALUE);
    Read r{0, 0, Bytes(4096)};
    DWORD size = DWORD(r.data.size());
    r.code = RegQueryValueExW(key, name, nullptr, &r.type, r.data.data(), &size);
    r.data.resize(r.code == 0 ? size : 0);
    RegCloseKey(key);
    return r;
}

// Writes through a handle that may only set values, and returns the code of the write. A new
// handle for each call means that nothing is carried over in a key opened earlier.
LONG Set(const char16_t* subKey, const char16_t* name, DWORD type, const Bytes& data) {
    HKEY key = Open(subKey, KEY_SET_VALUE);
    LONG code = RegSetValueExW(key, name, 0, type, data.data(), DWORD(data.size()));
    RegCloseKey(key);
    return code;
}

// Every value form of an export, with the comments, blank lines and continuations it may hold.
const char kExport[] =
    "\xEF\xBB\xBF"
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "; settings of the codec\r\n"
    "[HKEY_CURRENT_USER\\Software\\Brennowick\\Sonvaltrix\\CodecOptions]\r\n"
    "\"Mp3DecodeTo\"=dword:0000000a\r\n"
    "@=\"the default \\\"value\\\"\"\r\n"
    "\"Path\"=\"C:\\\\Music\\\\\xC3\xA9t\xC3\xA9\"\r\n"
    "\"Blob\"=hex:00,ff,7f\r\n"
    "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    "\"Long\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "\"Quad\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Empty\"=hex:\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Brennowick\\Sonvaltrix\\Tagging]\r\n"
    "\"Mp3TagPadding\"=dword:FFFFFFFF\r\n";

constexpr char16_t kCodec[] = u"Software\\Brennowick\\Sonvaltrix\\CodecOptions";

// The rows cover a byte order mark, escaped quotes, a hex list continued on a second line and
// capital hex digits. A null name and an empty one both reach the "@" value. A dword is written
// with its highest digits first but is delivered as little-endian bytes, so 0000000a becomes 10,
// 0, 0, 0.
TEST(RegistryStore, ReadsEveryValueFormOfAnExport) {
    ScopedRegistry store(kExport);
    struct Case {
        const char16_t* key;
        const char16_t* name;
        DWORD type;
        Bytes data;
    } cases[] = {
        {kCodec, u"Mp3DecodeTo", REG_DWORD, {10, 0, 0, 0}},
        {kCodec, nullptr, REG_SZ, Utf16(u"the default \"value\"")},
        {kCodec, u"", REG_SZ, Utf16(u"the default \"value\"")},
        {kCodec, u"Path", REG_SZ, Utf16(u"C:\\Music\\\u00e9t\u00e9")},
        {kCodec, u"Blob", REG_BINARY, {0x00, 0xFF, 0x7F}},
        {kCodec, u"Expand", REG_EXPAND_SZ, Utf16(u"%A%")},
        {kCodec, u"Long", REG_BINARY, {1, 2, 3, 4}},
        {kCodec, u"Quad", 11, {1, 0, 0, 0, 0, 0, 0, 0}},
        {kCodec, u"Empty", REG_BINARY, {}},
        {u"Software\\Brennowick\\Sonvaltrix\\Tagging", u"Mp3TagPadding", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}},
        // Names fold ASCII case.
        {u"SOFTWARE\\brennowick\\SONVALTRIX\\codecoptions", u"mp3decodeTO", REG_DWORD, {10, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Read r = Query(c.key, c.name);
        SCOPED_TRACE(testing::Message() << "value " << (c.name ? std::u16string(c.name).size() : 0));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.data, c.data);
    }
    // The key exists and only the value is missing, so this lookup has nothing to create and the
    // text comparison below still holds.
    EXPECT_EQ(Query(kCodec, u"Missing").code, LONG(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(store.Text(), kExport) << "reading must not rewrite an existing key";
}

TEST(RegistryStore, ReadsTheOlderAnsiExport) {
    // REGEDIT4 files are in the ANSI code page, also the bytes of their text values.
    ScopedRegistry store(
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Old]\r\n"
        "\"Name\"=\"caf\xE9 \x80\"\r\n"
        "\"Expand\"=hex(2):25,e9,25,00\r\n");
    // In this code page the byte E9 is U+00E9 and 80 is the euro sign U+20AC, so the bytes cannot
    // be read as UTF-8 or copied over as code points.
    Read name = Query(u"Software\\Old", u"Name");
    EXPECT_EQ(name.data, Utf16(u"caf\u00e9 \u20ac"));
    Read expand = Query(u"Software\\Old", u"Expand");
    EXPECT_EQ(expand.type, REG_EXPAND_SZ);
    // In this older form the hex list holds one byte per character, with a single 00 at the end.
    // The caller still receives UTF-16, so the 4 stored bytes come back as 8.
    EXPECT_EQ(expand.data, Utf16(u"%\u00e9%"));
}

TEST(RegistryStore, QueryFollowsTheWin32SizeContract) {
    ScopedRegistry store(RegistryFile("Software\\S", {"\"Text\"=\"abc\""}));
    HKEY key = Open(u"Software\\S", KEY_QUERY_VALUE);
    DWORD type = 0, size = 0;
    // A null buffer asks only for type and size. Three characters and the NUL make 4 units of 2
    // bytes, which gives 8.
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, REG_SZ);

    // One byte less than needed is the tightest failing case. The call then reports the full size,
    // so that a caller can allocate and try again.
    uint8_t small[7] = {};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, small, &size), LONG(ERROR_MORE_DATA));
    EXPECT_EQ(size, 8u);

    uint8_t exact[8] = {};
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, exact, &size), 0);
    EXPECT_EQ(Bytes(exact, exact + 8), Utf16(u"abc"));

    // The reserved argument must be null, even when it points to a zero. A data buffer without a
    // size is refused as well, because its length would be unknown.
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"Text", &reserved, nullptr, nullptr, &size), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegQueryValueExW(key, u"Text", nullptr, nullptr, exact, nullptr), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegCloseKey(key), 0);
}

TEST(RegistryStore, KeysCreatedOnReadExistAfterwards) {
    // No file, a file of the first line alone, and an older export are all empty stores.
    for (const char* start : {"", "Windows Registry Editor Version 5.00", "REGEDIT4\r\n"}) {
        ScopedRegistry store(start);
        DWORD disposition = 0;
        // The trailing backslash is accepted and adds no empty level, as the expected text shows.
        HKEY key = Open(u"Software\\A\\B\\", KEY_QUERY_VALUE, &disposition);
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
        RegCloseKey(key);
        // Creating a deep key writes a section for each level above it. The result has the version
        // 5.00 first line and plain line feeds whatever the start text was, so the older format is
        // converted on the first write.
        EXPECT_EQ(store.Text(),
                  "Windows Registry Editor Version 5.00\n\n"
                  "[HKEY_CURRENT_USER\\Software]\n\n"
                  "[HKEY_CURRENT_USER\\Software\\A]\n\n"
                  "[HKEY_CURRENT_USER\\Software\\A\\B]\n\n");
        // The three paths test a different case, a level in the middle, and the empty path, which
        // stands for HKEY_CURRENT_USER itself.
        for (const char16_t* path : {u"software\\a\\b", u"Software\\A", u""}) {
            key = Open(path, KEY_QUERY_VALUE, &disposition);
            EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
            RegCloseKey(key);
        }
    }
    DWORD disposition = 0;
    // A key that only a subkey's section implies exists too.
    ScopedRegistry implied(RegistryFile("Software\\X\\Y", {}));
    // Only the section of Software\X\Y is in the file, yet its parent has to be reported as opened
    // and not as created.
    RegCloseKey(Open(u"Software\\X", KEY_QUERY_VALUE, &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST(RegistryStore, RefusesBadKeysHandlesAndAccess) {
    ScopedRegistry store;
    HKEY key = nullptr;
    // A leading or doubled backslash would make an empty level and is a bad path name. A line
    // break cannot stand inside a section line, and a null path is a wrong argument rather than
    // the root.
    struct {
        const char16_t* subKey;
        LONG code;
    } bad[] = {{u"\\Software", LONG(ERROR_BAD_PATHNAME)},
               {u"Software\\\\A", LONG(ERROR_BAD_PATHNAME)},
               {u"Soft\nware", LONG(ERROR_INVALID_PARAMETER)},
               {nullptr, LONG(ERROR_INVALID_PARAMETER)}};
    for (const auto& b : bad) {
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, b.subKey, 0, u"", 0, KEY_QUERY_VALUE, nullptr, &key, nullptr),
                  b.code);
        EXPECT_EQ(key, nullptr);
    }
    EXPECT_EQ(RegCreateKeyExW(nullptr, u"Software", 0, u"", 0, KEY_QUERY_VALUE, nullptr, &key, nullptr),
              LONG(ERROR_INVALID_HANDLE));

    // Both handles name the same key, so the refusals below depend on the access each handle was
    // opened with and not on the key.
    HKEY readOnly = Open(u"Software\\R", KEY_QUERY_VALUE);
    HKEY writeOnly = Open(u"Software\\R", KEY_SET_VALUE);
    uint8_t one[4] = {1, 0, 0, 0};
    DWORD size = 4;
    EXPECT_EQ(RegSetValueExW(readOnly, u"V", 0, REG_DWORD, one, 4), LONG(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegQueryValueExW(writeOnly, u"V", nullptr, nullptr, one, &size), LONG(ERROR_ACCESS_DENIED));
    // The access is sufficient here; the name itself is refused, because values are stored one to
    // a line.
    EXPECT_EQ(RegSetValueExW(writeOnly, u"Two\nlines", 0, REG_DWORD, one, 4), LONG(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegCloseKey(readOnly), 0);
    // A closed handle must stay invalid: neither a second close nor a later query may reach the
    // key through it.
    EXPECT_EQ(RegCloseKey(readOnly), LONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegQueryValueExW(readOnly, u"V", nullptr, nullptr, one, &size), LONG(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCloseKey(writeOnly), 0);
    // The root is a predefined handle that was never opened here, and closing it still reports
    // success.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), 0);
}

TEST(RegistryStore, WrittenValuesComeBackByteForByte) {
    ScopedRegistry store;
    Bytes withNulInside = Utf16(u"a");
    // The result is "a", NUL, "b", NUL. Reading such text only up to its first NUL would drop the
    // second half.
    withNulInside.insert(withNulInside.end(), {'b', 0, 0, 0});
    // Many rows are data that a quoted string cannot carry: a line break, half a surrogate pair,
    // an odd byte count, a missing or inner NUL. Type and length must survive even when they do
    // not fit each other, such as a REG_DWORD of 3 bytes.
    struct Case {
        const char16_t* name;
        DWORD type;
        Bytes data;
    } cases[] = {
        {u"Quotes", REG_SZ, Utf16(u"say \"hi\" to C:\\dir\\")},
        {u"Unicode", REG_SZ, Utf16(u"\u00e9\u4e2d\U0001F3B5")},
        {u"Lines", REG_SZ, Utf16(u"one\r\ntwo")},
        {u"LoneSurrogate", REG_SZ, Utf16(u"\xD800x")},
        {u"OddSize", REG_SZ, {'A', 0, 'B'}},
        {u"NoNul", REG_SZ, Utf16(u"AB", false)},
        {u"NulInside", REG_SZ, withNulInside},
        {u"EmptyText", REG_SZ, Utf16(u"")},
        {u"NoBytes", REG_SZ, {}},
        {u"Expand", REG_EXPAND_SZ, Utf16(u"%TEMP%")},
        {u"Binary", REG_BINARY, {0, 1, 0xFE, 0xFF}},
        {u"ShortDword", REG_DWORD, {1, 2, 3}},
        {u"Dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {u"Quad", 11, {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"", REG_SZ, Utf16(u"default")},
        {u"Na\"me\\", REG_DWORD, {0, 0, 0, 0}},
    };
    // All values are written before the first is read, so a later write that damaged an earlier
    // value would show up as well.
    for (const Case& c : cases) ASSERT_EQ(Set(u"Software\\W", c.name, c.type, c.data), 0);
    // Parsing the text directly shows that the writer produces only lines that its own reader
    // understands; a problem here would also block later writes.
    registry_store::Store parsed = registry_store::ParseStore(store.Text());
    EXPECT_EQ(parsed.problem, "");
    for (const Case& c : cases) {
        Read r = Query(u"Software\\W", c.name);
        SCOPED_TRACE(testing::Message() << "value of " << c.data.size() << " bytes, type " << c.type);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.data, c.data);
    }
    // Readable forms where an export has them; the rest as hex of their type.
    std::string text = store.Text();
    // The bytes 78 56 34 12 read as a little-endian number give dword:12345678. Three bytes cannot
    // fill the eight digits, so "ShortDword" falls back to hex(4), where 4 is the number of
    // REG_DWORD. In the same way hex(1) keeps the type REG_SZ.
    for (const char* line : {"\"Quotes\"=\"say \\\"hi\\\" to C:\\\\dir\\\\\"\n", "\"Dword\"=dword:12345678\n",
                             "\"Lines\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00,74,00,77,00,6f,00,00,00\n",
                             "\"OddSize\"=hex(1):41,00,42\n", "\"ShortDword\"=hex(4):01,02,03\n",
                             "\"Binary\"=hex:00,01,fe,ff\n", "\"NoBytes\"=hex(1):\n", "@=\"default\"\n",
                             "\"Na\\\"me\\\\\"=dword:00000000\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    // A later write replaces the value of the same name, whatever its case.
    ASSERT_EQ(Set(u"Software\\W", u"DWORD", REG_DWORD, {9, 0, 0, 0}), 0);
    // The write used the name "DWORD". Finding the new bytes under the earlier spelling shows that
    // the old entry was replaced and did not stay in front of the new one.
    EXPECT_EQ(Query(u"Software\\W", u"Dword").data, Bytes({9, 0, 0, 0}));
}

// Writing a store back keeps only what was parsed, so a rewrite would lose the lines that were not
// understood. Reads therefore go on, while changes answer ERROR_BADDB and leave the file
// untouched.
TEST(RegistryStore, DamagedStoreIsReadAsFarAsUnderstoodButNeverRewritten) {
    const std::string good = "\"Good\"=dword:00000001";
    // Each text holds one readable value and one line the parser must report. In the last text
    // that line is a value that comes before any key section.
    const std::string damaged[] = {
        RegistryFile("Software\\D", {good, "\"Bad\"=dword:xyz"}),
        RegistryFile("Software\\D", {good, "\"Bad\"=\"unterminated"}),
        RegistryFile("Software\\D", {good, "\"Bad\"=\"a\\nb\""}),
        RegistryFile("Software\\D", {good, "\"Bad\"=hex:1,,2"}),
        RegistryFile("Software\\D", {good, "plain words"}),
        RegistryFile("Software\\D", {good, "[-HKEY_CURRENT_USER\\Software\\Gone]"}),
        RegistryFile("Software\\D", {good, "\"Name\"=\"\xC3(\""}),  // not UTF-8
        "Windows Registry Editor Version 5.00\n\"Early\"=dword:1\n[HKEY_CURRENT_USER\\Software\\D]\n" + good + "\n",
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        ScopedRegistry store(text);
        // Query opens with the create call, which works on a damaged store because the key is
        // already there and nothing has to be written.
        EXPECT_EQ(Query(u"Software\\D", u"Good").data, Bytes({1, 0, 0, 0}));
        EXPECT_NE(registry_store::ParseStore(text).problem, "");
        EXPECT_EQ(Set(u"Software\\D", u"New", REG_DWORD, {2, 0, 0, 0}), LONG(ERROR_BADDB));
        HKEY key = nullptr;
        // This key is missing, so opening it would mean writing a section, and that is refused
        // like the value above.
        EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\NotThere", 0, u"", 0, KEY_QUERY_VALUE, nullptr, &key,
                                  nullptr),
                  LONG(ERROR_BADDB));
        EXPECT_EQ(store.Text(), text);
    }
    // A file without the first line of an export holds nothing and is left alone too.
    ScopedRegistry foreign("[HKEY_CURRENT_USER\\Software\\D]\n" + good + "\n");
    HKEY key = nullptr;
    // The same key could be opened in the damaged stores above. Here the section does not count
    // without the first line, so the key would have to be created, and the call is refused.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\D", 0, u"", 0, KEY_QUERY_VALUE, nullptr, &key, nullptr),
              LONG(ERROR_BADDB));
}

// Runs body in a child process and answers its exit code.
template <typename Body>
int InChild(Body body) {
    pid_t pid = fork();
    // The child must end here and never return, or it would go on running the remaining tests as a
    // second copy of the program.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal answers 128 plus its number, for instance 139 for signal 11, so a
    // crash cannot look like the 0 of success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(RegistryStore, FailedWriteLeavesTheStoreAsItWas) {
    ScopedRegistry store(RegistryFile("Software\\F", {"\"Keep\"=\"this\""}));
    const std::string before = store.Text();
    // The file size limit applies to a whole process, so it is set in a child and cannot disturb
    // the other tests.
    int code = InChild([] {
        // By default exceeding the limit kills the process with this signal. When it is ignored,
        // the write returns an error instead, and the store code has to handle that.
        signal(SIGXFSZ, SIG_IGN);
        // Each binary byte is stored as two hex digits and mostly a comma, so 8000 bytes need
        // about 24000 characters, far more than 4096.
        rlimit limit{4096, 4096};  // the new store would be larger
        setrlimit(RLIMIT_FSIZE, &limit);
        return Set(u"Software\\F", u"Big", REG_BINARY, Bytes(8000, 0xAB)) == LONG(ERROR_DISK_FULL) ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(store.Text(), before);
    // Only the store and its lock file may remain; a partly written temporary file would show up
    // here.
    for (const auto& entry : std::filesystem::directory_iterator(store.Folder().Path()))
        EXPECT_TRUE(entry.path().filename() == "registry.reg" || entry.path().filename() == "registry.reg.lock")
            << "left behind: " << entry.path();
}

// Three processes each add 25 values to the same key while this one keeps reading. A writer that
// saved a copy read before another's change would erase that change, and a reader could meet a
// store that is only partly written.
TEST(RegistryStore, ConcurrentProcessesNeitherLoseChangesNorSeeHalfAStore) {
    ScopedRegistry store(RegistryFile("Software\\C", {}));
    // A large store, so that a reader would catch a half-written one.
    ASSERT_EQ(Set(u"Software\\C", u"Pad", REG_BINARY, Bytes(20000, 0x5A)), 0);

    constexpr int kWriters = 3, kValues = 25;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                // The names run from "WaA" to "WcY". The middle letter belongs to the writer and
                // the last to the value, so no two names are equal even when case is ignored.
                std::u16string name = u"W" + std::u16string(1, char16_t(u'a' + w)) + char16_t(u'A' + i);
                failures += Set(u"Software\\C", name.c_str(), REG_DWORD, {uint8_t(i), 0, 0, 0}) != 0;
            }
            // At most 25 failures can be counted, so the number fits into the 8 bits of an exit
            // status.
            _exit(failures);
        }
        writers.push_back(pid);
    }
    int halfStores = 0, reads = 0;
    // The loop has no step of its own: done grows only when a writer has been collected, so
    // reading goes on for as long as one still runs.
    for (size_t done = 0; done < writers.size();) {
        for (pid_t& pid : writers) {
            int status = 0;
            // With WNOHANG a result of 0 means that the child is still running. A collected entry
            // is set to 0 and must be skipped, because waitpid(0) would wait for any child of the
            // process group.
            if (pid == 0 || waitpid(pid, &status, WNOHANG) == 0) continue;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
            pid = 0;
            ++done;
        }
        registry_store::Store seen;
        // A read counts as bad if it fails, reports a problem or finds no keys. The key was there
        // before the first fork, so an empty result can only come from a store caught in the
        // middle of a change.
        halfStores += registry_store::ReadStore(seen) != 0 || !seen.problem.empty() || seen.keys.empty();
        ++reads;
    }
    EXPECT_EQ(halfStores, 0) << "of " << reads << " reads";
    // All writers have ended by now, so each of the 75 values must be present with its own number;
    // a missing one would be a lost change.
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i) {
            std::u16string name = u"W" + std::u16string(1, char16_t(u'a' + w)) + char16_t(u'A' + i);
            EXPECT_EQ(Query(u"Software\\C", name.c_str()).data, Bytes({uint8_t(i), 0, 0, 0}));
        }
}

}  // namespace
