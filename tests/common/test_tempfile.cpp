// Temporary files: the directory, exclusive creation, deletion, and two processes at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/random.h"
#include "common/tempfile.h"
#include "support/temp_dir.h"
#include "support/wide.h"

namespace {

// Each UTF-16 unit is cut down to one char, so this suits the ASCII paths used here and no others.
std::string Narrow(const XString& s) { return std::string(s.Data(), s.Data() + s.Length()); }

// Points TMPDIR somewhere for one test.
class ScopedTmpdir {
public:
    explicit ScopedTmpdir(const std::string& dir) {
        const char* old = std::getenv("TMPDIR");
        // Remembers whether the variable was set at all, because an unset variable and an empty
        // one have to be restored differently.
        had = old != nullptr;
        // The text is copied because the pointer from getenv may no longer be valid once setenv
        // has changed the variable.
        if (had) saved = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    // The change reaches the whole process, so the old state has to return even when an ASSERT
    // leaves the test early.
    ~ScopedTmpdir() {
        if (had)
            setenv("TMPDIR", saved.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    bool had = false;
    std::string saved;
};

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

TEST(TempDirectory, FollowsTmpdirAndEndsInASeparator) {
    {
        ScopedTmpdir tmp("/var/tmp");
        // TMPDIR is given without a final separator and the result has one, so callers can append
        // a file name directly.
        EXPECT_EQ(Narrow(GetTempDirectory()), "/var/tmp/");
    }
    {
        ScopedTmpdir tmp("/" + std::string(300, 'x'));  // does not fit: the default
        EXPECT_EQ(Narrow(GetTempDirectory()), "/tmp/");
    }
}

TEST(MakeTempFile, CreatesAnEmptyFileAndReplacesTheEarlierOne) {
    TempDir dir;
    ScopedTmpdir tmp(dir.Path());
    XString path;
    MakeTempFile(path);
    std::string first = Narrow(path);
    // A search from the back that may start no later than position 0 can match just the beginning,
    // so this is a prefix test.
    ASSERT_EQ(first.rfind(dir.Path() + "/TMP", 0), 0u) << first;
    EXPECT_EQ(first.substr(first.size() - 4), ".tmp");
    EXPECT_EQ(ReadWholeFile(first), "");
    ASSERT_TRUE(Exists(first));
    WriteWholeFile(first, "used");
    // path still holds the first name, and that is how the call knows which earlier file to
    // remove.
    MakeTempFile(path);
    // The earlier file is gone; its name may come back, but then as a new, empty file.
    EXPECT_TRUE(Exists(Narrow(path)));
    EXPECT_EQ(ReadWholeFile(Narrow(path)), "");
    if (Narrow(path) != first) {
        EXPECT_FALSE(Exists(first));
    }
}

TEST(MakeTempFile, FallsBackToRandomNamesAndMakesTheDirectory) {
    TempDir dir;
    // Too long for the system's four-digit names, short enough to be the temporary path.
    std::string deep = dir.Path() + "/" + std::string(250 - dir.Path().size(), 'd');
    // The name is 251 characters long and the directory has not been made yet, so the call must
    // create it as well as the file.
    ScopedTmpdir tmp(deep);
    XString path;
    MakeTempFile(path);
    std::string name = Narrow(path);
    ASSERT_EQ(name.rfind(deep + "/TMP", 0), 0u) << name;
    // Skips the directory, the slash and "TMP", four characters after the directory, and atoi then
    // stops at the dot.
    int number = std::atoi(name.substr(deep.size() + 4).c_str());
    EXPECT_GE(number, 0);
    EXPECT_LT(number, 9999);
    // Rebuilding the name from the parsed number rejects leading zeros or stray characters that
    // atoi would have let through.
    EXPECT_EQ(name, deep + "/TMP" + std::to_string(number) + ".tmp");
    EXPECT_TRUE(Exists(name));
}

TEST(MakeTempFile, EmptyPathWhenNothingCanBeCreated) {
    TempDir dir;
    WriteWholeFile(dir.File("file"), "keep");
    // The parent is a regular file, so neither the directory nor a file inside it can be made.
    ScopedTmpdir tmp(dir.File("file") + "/sub");
    // Starts with text, so the empty result must come from the failed call; a caller recognises
    // failure by it.
    XString path(u"unchanged?");
    MakeTempFile(path);
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(ReadWholeFile(dir.File("file")), "keep");
}

TEST(XTempFile, DeletesItsFileAndLeavesEmptyPathsAlone) {
    TempDir dir;
    ScopedTmpdir tmp(dir.Path());
    std::string name;
    {
        XTempFile temp;
        MakeTempFile(temp.path);
        name = Narrow(temp.path);
        // Without this check the test would also pass if no file had ever been made.
        ASSERT_TRUE(Exists(name));
    }
    EXPECT_FALSE(Exists(name));
    { XTempFile empty; }
}

// Each child makes files in the shared directory and writes its own mark into each; the
// parent then finds every name once and every mark intact.
void RaceForNames(const std::string& tmpdir, const std::string& listDir, bool ownSeeds) {
    constexpr int kChildren = 3, kFiles = 150;
    ScopedTmpdir tmp(tmpdir);
    pid_t children[kChildren];
    for (int c = 0; c < kChildren; ++c) {
        // The children inherit TMPDIR and an exact copy of the generator's state. Unless ownSeeds
        // is set, they would all draw the same numbers.
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            if (ownSeeds) ProcessRandom().Seed(uint32_t(getpid()));  // as processes loaded apart would be
            std::ofstream list(listDir + "/list" + std::to_string(c));
            for (int i = 0; i < kFiles; ++i) {
                XString path;
                MakeTempFile(path);
                // _exit skips the destructors and exit handlers the child copied from its parent,
                // such as those that restore or tidy up the test's surroundings. Status 2 tells
                // the parent that no file could be made.
                if (path.IsEmpty()) _exit(2);
                std::string name = Narrow(path), mark = std::to_string(c) + ":" + std::to_string(i);
                // Append mode keeps whatever the file already holds. If two children got the same
                // name, both marks would be in it and the parent's comparison would fail. The
                // temporary stream closes the file at the end of the statement.
                std::ofstream(name, std::ios::app) << mark;
                list << name << ' ' << mark << '\n';
            }
            // _exit does not flush C++ streams, so without this close the end of the list could be
            // missing.
            list.close();
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    std::set<std::string> names;
    for (int c = 0; c < kChildren; ++c) {
        std::istringstream list(ReadWholeFile(listDir + "/list" + std::to_string(c)));
        std::string name, mark;
        // Names and marks are split at white space, so the directory's path must not contain any.
        while (list >> name >> mark) {
            EXPECT_TRUE(names.insert(name).second) << "shared: " << name;
            EXPECT_EQ(ReadWholeFile(name), mark) << "truncated or shared: " << name;
        }
    }
    // 3 children with 150 files make 450 names; a short list would be noticed here even if none of
    // its names repeats.
    EXPECT_EQ(names.size(), size_t(kChildren * kFiles));
}

TEST(MakeTempFile, ProcessesAtOnceNeverShareOrTruncateAFile) {
    TempDir dir;
    mkdir(dir.File("t").c_str(), 0777);
    // The lists go into the parent directory, apart from the temporary files in "t", so the two
    // kinds of name cannot collide.
    RaceForNames(dir.File("t"), dir.Path(), false);
}

TEST(MakeTempFile, ProcessesAtOnceNeverShareOrTruncateAFallbackName) {
    TempDir dir;
    std::string deep = dir.Path() + "/" + std::string(250 - dir.Path().size(), 'd');
    // Made before the fork, so the children compete for file names and not for the creation of the
    // directory.
    mkdir(deep.c_str(), 0777);
    RaceForNames(deep, dir.Path(), true);
}

}  // namespace
