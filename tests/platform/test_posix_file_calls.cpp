// What the POSIX stand-in of the file calls adds to their contract: path text, pipes and devices,
// read-only emulation through the mode bits, links, searches, the temporary folder from TMPDIR,
// and a last error that success leaves alone (Windows itself sets 0 or ERROR_ALREADY_EXISTS).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "platform/path.h"
#include "support/open_path.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

using namespace platform;

// Each row pins one rule of the translation: the long-path prefix is dropped, its UNC form becomes
// two leading slashes, and backslashes turn into slashes while slashes stay. The last rows cover a
// two-byte character, a surrogate pair that must join into one four-byte sequence, and empty text.
TEST(NativePath, StripsPrefixesTurnsSeparatorsAndEncodesUtf8) {
    struct Case {
        const char16_t* in;
        const char* out;
    } cases[] = {
        {u"\\\\?\\/tmp/a\\b", "/tmp/a/b"},
        {u"\\\\?\\UNC\\server\\share\\x", "//server/share/x"},
        {u"\\\\server\\share", "//server/share"},
        {u"rel\\dir/f\u00e9.mp3", "rel/dir/f\xc3\xa9.mp3"},
        {u"/m\U0001F3B5", "/m\xf0\x9f\x8e\xb5"},
        {u"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(NativePath(c.in), c.out) << c.out;
}

// A plain blocking open of a FIFO for reading waits until a writer appears. There is no writer
// here, so the test would hang if the open waited.
TEST(CreateFile, PipesAndDevicesOpenWithoutWaitingAndTellTheirType) {
    TempDir dir;
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteWholeFile(dir.File("file"), "x");
    const struct {
        std::string path;
        DWORD type;
    } cases[] = {{dir.File("file"), FILE_TYPE_DISK}, {fifo, FILE_TYPE_PIPE}, {"/dev/null", FILE_TYPE_CHAR}};
    for (const auto& c : cases) {
        HANDLE h = OpenPath(c.path, GENERIC_READ, OPEN_EXISTING);
        ASSERT_TRUE(IsValidHandle(h)) << c.path;
        EXPECT_EQ(GetFileType(h), c.type) << c.path;
        // The flag must not remain on the descriptor, or later reads from a pipe would return at
        // once instead of waiting for data.
        EXPECT_EQ(::fcntl(DescriptorFromHandle(h), F_GETFL) & O_NONBLOCK, 0) << c.path;
        CloseHandle(h);
    }
    EXPECT_EQ(GetFileType(InvalidHandle()), FILE_TYPE_UNKNOWN);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(CreateFile, ReadOnlyFilesRefuseWritingAndTruncationEvenForRoot) {
    TempDir dir;
    std::string path = dir.File("ro");
    WriteWholeFile(path, "keep");
    // Root passes the kernel's permission check whatever the mode is, so under root the refusals
    // below can come only from a look at the mode bits themselves.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS}) {
        EXPECT_FALSE(IsValidHandle(OpenPath(path, GENERIC_WRITE, disposition)));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // Read access alone does not help here: CREATE_ALWAYS would empty the file, so it counts as a
    // change. The content check that follows shows that none of the four refused opens truncated
    // it.
    EXPECT_FALSE(IsValidHandle(OpenPath(path, GENERIC_READ, CREATE_ALWAYS)));
    EXPECT_EQ(ReadWholeFile(path), "keep");
    HANDLE h = OpenPath(path, GENERIC_READ, OPEN_EXISTING);
    ASSERT_TRUE(IsValidHandle(h));
    // Starting at 1 shows that the refused write resets the count to 0.
    DWORD written = 1;
    EXPECT_FALSE(WriteFile(h, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << "a read-only handle refuses writes as Windows does";
    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(SetEndOfFile(h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(h);
}

// The link points to a name that does not exist. An open that followed it would create the target,
// so the test expects the link itself to count as an existing file and then checks that the target
// is still absent.
TEST(CreateFile, CreateNewNeverFollowsALink) {
    TempDir dir;
    std::string target = dir.File("target"), link = dir.File("link");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);  // dangling
    EXPECT_FALSE(IsValidHandle(OpenPath(link, GENERIC_WRITE, CREATE_NEW)));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
}

// The steps depend on each other: the file is refused while read-only, deleted once the attribute
// is cleared, and then reported as missing. POSIX unlink looks at the permissions of the folder
// and not at those of the file, so the read-only refusal has to be made separately.
TEST(FileNames, DeleteRefusesReadOnlyFilesAndDirectoriesAndNamesWhatIsMissing) {
    TempDir dir;
    std::string path = dir.File("ro");
    WriteWholeFile(path, "x");
    chmod(path.c_str(), 0444);
    EXPECT_FALSE(DeleteFileW(Wide(path).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(Wide(dir.Path()).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(Wide(path).c_str()));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_FALSE(DeleteFileW(Wide(path).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // Here the parent folder is missing, which gives a different error from a missing file in an
    // existing folder.
    EXPECT_FALSE(DeleteFileW(Wide(dir.File("none/x")).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// Setting the attribute clears the write bits of owner and group, 0664 to 0444. Clearing it gives
// back only the owner's bit, so the result is 0644 and the group's earlier write permission does
// not return.
TEST(FileNames, ReadOnlyAttributeIsTheOwnerWriteBit) {
    TempDir dir;
    std::string path = dir.File("a");
    WriteWholeFile(path, "x");
    chmod(path.c_str(), 0664);
    EXPECT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(Wide(path).c_str(), &data);
    ASSERT_TRUE(IsValidHandle(h));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_READONLY);
    FindClose(h);
    EXPECT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL));
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FileNames, AttributesTellFilesDirectoriesDevicesAndMissingNames) {
    TempDir dir;
    WriteWholeFile(dir.File("file"), "x");
    WriteWholeFile(dir.File("locked"), "x");
    chmod(dir.File("locked").c_str(), 0444);
    mkdir(dir.File("dir").c_str(), 0755);
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    // Relative link targets are resolved from the folder that holds the link, so "file" finds the
    // sibling created above and "gone" finds nothing.
    symlink("file", dir.File("link").c_str());
    symlink("gone", dir.File("dangling").c_str());
    // An error of 0 means that the call succeeded and left the last error as the loop set it.
    // Links report what they point to, which is why a dangling one counts as missing.
    struct Case {
        const char* name;
        DWORD attributes, error;
    } cases[] = {
        {"file", FILE_ATTRIBUTE_NORMAL, 0},
        {"link", FILE_ATTRIBUTE_NORMAL, 0},
        {"locked", FILE_ATTRIBUTE_READONLY, 0},
        {"dir", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"fifo", FILE_ATTRIBUTE_DEVICE, 0},
        {"missing", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"dangling", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"none/x", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesW(Wide(dir.File(c.name)).c_str()), c.attributes) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

// Collects the names in the order in which the search yields them. firstError receives 0 when the
// search opened, otherwise the error of FindFirstFileW, and the list is then empty.
std::vector<std::u16string> FindAll(const std::string& spec, DWORD* firstError) {
    std::vector<std::u16string> names;
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW(Wide(spec).c_str(), &data);
    *firstError = IsValidHandle(h) ? 0 : GetLastError();
    if (!IsValidHandle(h)) return names;
    // The first call already delivers an entry, so it must be stored before FindNextFileW
    // overwrites data.
    do names.push_back(data.cFileName);
    while (FindNextFileW(h, &data));
    // The loop stops on any failure, so this check tells a normal end from a search that broke off
    // early.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    return names;
}

// The vectors are compared in order, so the rows also fix the sorting: by code unit, with capitals
// before small letters. That is why "Track" precedes "a*b" although matching ignores case.
TEST(FileSearch, WildcardsIgnoreCaseAndTheLiteralNameComesFirst) {
    TempDir dir;
    for (const char* name : {"Song.MP3", "song.mp2", "other.mp3", "a*b", "axxb", "Track"}) WriteWholeFile(dir.File(name), "");
    mkdir(dir.File("sub").c_str(), 0777);
    using V = std::vector<std::u16string>;
    // In the second row "?" stands for exactly one character and so finds both "3" and "2". In the
    // third, "axxb" would match the pattern too, but the entry literally named "a*b" ends the
    // search with one result.
    struct Case {
        const char* spec;
        V names;
        DWORD error;
    } cases[] = {
        {"*.mp3", V{u"Song.MP3", u"other.mp3"}, 0},
        {"song.mp?", V{u"Song.MP3", u"song.mp2"}, 0},
        {"a*b", V{u"a*b"}, 0},  // an entry of exactly that name is the answer
        {"track", V{u"Track"}, 0},
        {"*", V{u".", u"..", u"Song.MP3", u"Track", u"a*b", u"axxb", u"other.mp3", u"song.mp2", u"sub"}, 0},
        {"*.wav", V{}, ERROR_FILE_NOT_FOUND},
        {"missing/*.mp3", V{}, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        DWORD error = 0;
        EXPECT_EQ(FindAll(dir.File(c.spec), &error), c.names) << c.spec;
        EXPECT_EQ(error, c.error) << c.spec;
    }
    WIN32_FIND_DATAW data;
    // The "?" inside the long-path prefix must not be taken for a wildcard, so the prefix has to
    // be removed before the name is examined.
    HANDLE h = FindFirstFileW((u"\\\\?\\" + Wide(dir.File("sub"))).c_str(), &data);
    ASSERT_TRUE(IsValidHandle(h));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
}

TEST(FileNames, TempPathFollowsTmpdir) {
    const char* saved = getenv("TMPDIR");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    std::string restore = saved ? saved : "";
    char16_t buffer[MAX_PATH];
    setenv("TMPDIR", "/var/tmp", 1);
    // On success the count leaves out the terminating NUL: "/var/tmp" plus the added slash makes
    // 9. A buffer that is too small gets the count with the NUL, hence 10 two lines further down.
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 9u);
    EXPECT_EQ(std::u16string(buffer), u"/var/tmp/");
    EXPECT_EQ(GetTempPathW(5, buffer), 10u) << "too small: the size needed";
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 5u);
    EXPECT_EQ(std::u16string(buffer), u"/tmp/");
    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (saved) setenv("TMPDIR", restore.c_str(), 1);
}

TEST(CreateFile, DispositionsOnMissingAndExistingFiles) {
    TempDir dir;
    // Each disposition appears once with the file missing and once with it present. A sizeAfter of
    // 5 means that "hello" survived the open, 0 that the file is new or was emptied. Error 2 is
    // ERROR_FILE_NOT_FOUND.
    struct Case {
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;       // when it does not open
        size_t sizeAfter;  // when it opens
    } cases[] = {
        {CREATE_NEW, false, true, 0, 0},         {CREATE_NEW, true, false, ERROR_FILE_EXISTS, 0},
        {CREATE_ALWAYS, false, true, 0, 0},      {CREATE_ALWAYS, true, true, 0, 0},
        {OPEN_EXISTING, false, false, 2, 0},     {OPEN_EXISTING, true, true, 0, 5},
        {OPEN_ALWAYS, false, true, 0, 0},        {OPEN_ALWAYS, true, true, 0, 5},
        {TRUNCATE_EXISTING, false, false, 2, 0}, {TRUNCATE_EXISTING, true, true, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row gets a name of its own, so a file left by one row cannot make the next one's
        // "missing" case exist.
        std::string path = dir.File("f" + std::to_string(n++));
        if (c.exists) WriteWholeFile(path, "hello");
        // An arbitrary value that no row expects as an error shows whether a successful open
        // writes to the slot.
        SetLastError(12345);
        HANDLE h = OpenPath(path, GENERIC_READ | GENERIC_WRITE, c.disposition);
        SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
        ASSERT_EQ(IsValidHandle(h), c.opens);
        if (c.opens) {
            EXPECT_EQ(GetLastError(), 12345u) << "success leaves the last error alone";
            EXPECT_GT(DescriptorFromHandle(h), 2);
            EXPECT_EQ(ReadWholeFile(path).size(), c.sizeAfter);
            CloseHandle(h);
        } else {
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(access(path.c_str(), F_OK) == 0, c.exists) << "a refused open creates nothing";
        }
    }
}

// The low half of a position may equal INVALID_SET_FILE_POINTER, so a caller can tell success from
// failure only through the last error. The steps share one handle, and each expected position
// builds on the move before it.
TEST(FilePointer, HalvesNegativeTargetsAndTheErrorIdiom) {
    TempDir dir;
    HANDLE h = OpenPath(dir.File("p"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_TRUE(IsValidHandle(h));
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, nullptr, nullptr));

    SetLastError(777);
    LONG high = 1;  // 4 GiB + 0xFFFFFFFF: the low half is all ones on success
    EXPECT_EQ(SetFilePointer(h, -1, &high, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), 777u) << "success must not touch the last error";
    EXPECT_EQ(high, 1);

    high = 0;
    EXPECT_EQ(SetFilePointer(h, 4, &high, FILE_BEGIN), 4u);
    high = -1;  // -3 as a 64-bit distance
    // Both halves are joined into one signed distance before the move: from the end at 10, minus 3
    // gives 7. The high half of the new position comes back through the same variable, which
    // therefore changes from -1 to 0.
    EXPECT_EQ(SetFilePointer(h, -3, &high, FILE_END), 7u);
    EXPECT_EQ(high, 0);
    high = -1;
    // From position 7 this would lead to -13, which is refused.
    EXPECT_EQ(SetFilePointer(h, -20, &high, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 7u) << "a refused move leaves the pointer";
    // Without a high half the low one is taken as a signed 32-bit distance, so -2 from the end at
    // 10 gives 8.
    EXPECT_EQ(SetFilePointer(h, -2, nullptr, FILE_END), 8u);
    high = 1;
    // Moves to exactly 4 GiB, whose low half is 0. The next call could return that 0 only by
    // hiding the high half, so it has to fail.
    SetFilePointer(h, 0, &high, FILE_BEGIN);
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER)
        << "a position past 32 bits cannot be answered without the high half";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    DWORD sizeHigh = 9;
    // The size is still 10: moving the pointer far past the end does not grow the file, only a
    // write or SetEndOfFile would.
    EXPECT_EQ(GetFileSize(h, &sizeHigh), 10u);
    EXPECT_EQ(sizeHigh, 0u);
    CloseHandle(h);
    EXPECT_EQ(SetFilePointer(InvalidHandle(), 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileNames, TempFileNamesAreCreatedExclusively) {
    TempDir dir;
    std::u16string base = Wide(dir.Path());
    char16_t name[MAX_PATH];
    // A number other than zero is used as given, in hexadecimal, and only three letters of the
    // prefix enter the name.
    EXPECT_EQ(GetTempFileNameW(base.c_str(), u"TMPX", 0x1A2B, name), 0x1A2Bu);
    EXPECT_EQ(std::u16string(name), base + u"\\TMP1A2B.tmp");
    std::vector<std::u16string> made;
    for (int i = 0; i < 50; ++i) {
        // Zero asks the call to pick a free number and create the file. The trailing slash also
        // covers a folder name that already ends in a separator.
        UINT n = GetTempFileNameW((base + u"/").c_str(), u"TMP", 0, name);
        ASSERT_NE(n, 0u);
        made.emplace_back(name);
    }
    // std::unique only finds equal neighbours, so the names must be sorted first.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::unique(made.begin(), made.end()), made.end()) << "each call names a new file";
    DWORD error = 0;
    // The pattern would also match TMP1A2B.tmp, so a count of exactly 50 shows that the call with
    // a fixed number created no file.
    EXPECT_EQ(FindAll(dir.File("TMP*.tmp"), &error).size(), 50u);
    EXPECT_EQ(GetTempFileNameW(Wide(dir.File("missing")).c_str(), u"TMP", 0, name), 0u);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
