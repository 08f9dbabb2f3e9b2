// Path text helpers and the directory, delete and search operations on real directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "platform/file_system.h"
#include "platform/last_error.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

// The string is built from a bare pointer, so it ends at the first NUL.
std::u16string Text(const XString& s) { return s.Data(); }

// Through the long-path form, which the name calls of every build take at any length.
bool IsDirectory(const std::u16string& path) {
    const platform::DWORD a = platform::GetFileAttributesW((u"\\\\?\\" + path).c_str());
    // The failure value has all bits set, the directory bit among them. Without the first
    // comparison a missing path would pass as a directory.
    return a != platform::INVALID_FILE_ATTRIBUTES && (a & platform::FILE_ATTRIBUTE_DIRECTORY) != 0;
}

TEST(PathText, ExtensionsDirectoriesAndRoots) {
    struct Case {
        const char16_t* path;
        const char16_t* extension;
        const char16_t* withoutExtension;
        const char16_t* directory;
        // One more than the length of the root: "C:\" has three characters and gives 4, "/" gives
        // 2, and a name without a root gives 1. A UNC path counts up to and including the
        // separator after the server name.
        int32_t rootEnd;
    } cases[] = {
        {u"C:\\Music\\a.mp3", u".mp3", u"C:\\Music\\a", u"C:\\Music\\", 4},
        {u"C:\\a.b\\file", u".", u"C:\\a", u"C:\\a.b\\", 4},
        {u"/home/u/song.mp3", u".mp3", u"/home/u/song", u"/home/u/", 2},
        {u"/srv/a.b/file", u".", u"/srv/a", u"/srv/a.b/", 2},
        {u"\\\\?\\C:\\Music", u".", u"\\\\?\\C:\\Music", u"\\\\?\\C:\\", 8},
        {u"\\\\?\\/tmp/x", u".", u"\\\\?\\/tmp/x", u"\\\\?\\/tmp/", 6},
        {u"\\\\server\\share\\x", u".", u"\\\\server\\share\\x", u"\\\\server\\share\\", 10},
        {u"a\\b\\c", u".", u"a\\b\\c", u"a\\b\\", 5},
        {u"name.txt", u".txt", u"name", u"name.txt", 1},
    };
    for (const Case& c : cases) {
        XString path(c.path);
        // A dot counts as the start of the extension just in the last component, so "C:\a.b\file"
        // yields the bare "." that stands for no extension. The size printed on failure helps to
        // tell which row it was.
        EXPECT_EQ(Text(GetFileExtension(path)), c.extension) << Text(path).size();
        EXPECT_EQ(Text(RemoveFileExtension(path)), c.withoutExtension);
        // A path without a separator comes back whole: "name.txt" is its own directory text here.
        EXPECT_EQ(Text(ExtractFileDirectory(path)), c.directory);
        EXPECT_EQ(PathRootEnd(path), c.rootEnd);
    }
}

// Separators at the end are skipped before the component is taken, so "/tmp/a//" gives "a" and
// leaves "/tmp/". With nothing but a root, or with no separator at all, the result is empty and
// the path stays as it was.
TEST(PathText, PopLastComponentNeverTouchesTheRoot) {
    struct Case {
        const char16_t* path;
        const char16_t* popped;
        const char16_t* left;
    } cases[] = {
        {u"C:\\Music\\Rock\\", u"Rock", u"C:\\Music\\"},
        {u"C:\\", u"", u"C:\\"},
        {u"Music", u"", u"Music"},
        {u"/tmp/a//", u"a", u"/tmp/"},
        {u"/tmp", u"tmp", u"/"},
        {u"/", u"", u"/"},
        {u"\\\\?\\/tmp/x", u"x", u"\\\\?\\/tmp/"},
    };
    for (const Case& c : cases) {
        XString path(c.path);
        // The call shortens path itself, so the failure message builds a new string from the table
        // to report the original size.
        EXPECT_EQ(Text(PopLastPathComponent(path)), c.popped) << Text(XString(c.path)).size();
        EXPECT_EQ(Text(path), c.left);
    }
    XString trailing(u"C:\\x\\/\\");
    // The run at the end mixes both separators, and all three characters of it go.
    RemoveTrailingBackslashes(trailing);
    EXPECT_EQ(Text(trailing), u"C:\\x");
}

TEST(DirectoryTree, CreatesEveryLevelAndAcceptsWhatExists) {
    TempDir dir;
    // Mixes both separators and ends in one, so the splitting has to accept either kind and must
    // not make an empty last level.
    std::u16string deep = Wide(dir.Path()) + u"\\one\\two/three\\";
    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));
    EXPECT_TRUE(IsDirectory(Wide(dir.File("one/two/three"))));
    // The same call again: levels that exist already count as success.
    EXPECT_TRUE(CreateDirectoryTree(deep.c_str()));
    // Long enough for the prefix of the name calls.
    std::u16string longer = Wide(dir.Path()) + u"/" + std::u16string(120, u'x') + u"/" + std::u16string(120, u'y');
    // The two names add 242 characters to the path, while each stays well under the usual limit of
    // 255 for a single name.
    EXPECT_TRUE(CreateDirectoryTree(longer.c_str()));
    EXPECT_TRUE(IsDirectory(longer));
    WriteWholeFile(dir.File("file"), "");
    // A regular file stands where a directory level is needed, so the tree cannot be made below
    // it.
    EXPECT_FALSE(CreateDirectoryTree((Wide(dir.File("file")) + u"/sub").c_str()));
    EXPECT_FALSE(CreateDirectoryTree(u""));
}

TEST(DeleteFileEx, DeletesReadOnlyFilesAndReportsMissingOnes) {
    TempDir dir;
    std::string path = dir.File("ro.mp3");
    WriteWholeFile(path, "x");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(DeleteFileEx(Wide(path).c_str()));
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_FALSE(DeleteFileEx(Wide(path).c_str()));
    // The error code has to be read right after the failed deletion, before another platform call
    // can replace it.
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(DeleteFileEx(Wide(dir.Path()).c_str())) << "a directory is no file";
    // The file is already gone, so there are no attributes to change and the call reports failure.
    EXPECT_FALSE(ClearReadOnly(XString(Wide(path).c_str())));
}

TEST(XFileFind, ListsEntriesWithFullPathsAndSkipsDotEntries) {
    TempDir dir;
    WriteWholeFile(dir.File("b.mp3"), "12345");
    WriteWholeFile(dir.File("A.MP3"), "");
    WriteWholeFile(dir.File("c.txt"), "");
    std::vector<std::u16string> found;
    // The separator after the star must be ignored for this pattern to match the files.
    XFileFind all((Wide(dir.Path()) + u"/*\\").c_str());
    while (all.Next()) found.push_back(Text(all.fullPath));
    std::u16string base = Wide(dir.Path()) + u"/";
    // The files were made in the order b, A, c, so the expected list also fixes a sorted order,
    // with "A.MP3" ahead of "b.mp3".
    EXPECT_EQ(found, (std::vector<std::u16string>{base + u"A.MP3", base + u"b.mp3", base + u"c.txt"}));
    EXPECT_FALSE(all.Next()) << "the end stays the end";

    // The pattern's case differs from the file's. The match ignores case, and fullPath shows the
    // name as it is on disk.
    XFileFind one((base + u"B.mp3").c_str());
    ASSERT_TRUE(one.Next());
    EXPECT_EQ(Text(one.fullPath), base + u"b.mp3");
    EXPECT_EQ(one.findData.nFileSizeLow, 5u);
    EXPECT_FALSE(one.Next());

    // A bare name has no directory part: its full path is the name itself.
    char saved[4096];
    // The working directory belongs to the whole process. It is saved here and restored at the
    // end, or later tests would run with this test's directory as their own.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    XFileFind bare(u"c.txt");
    EXPECT_TRUE(bare.Next());
    EXPECT_EQ(Text(bare.fullPath), u"c.txt");
    ASSERT_EQ(chdir(saved), 0);
}

}  // namespace
