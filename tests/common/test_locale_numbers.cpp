// Numbers formatted by the user's number settings, checked against glibc's own grouping.
#include "common/locale_numbers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <latch>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage.h"
#include "support/scoped_registry.h"

namespace {

using Settings = std::map<std::string, std::string>;  // value name -> data as written in the store

// The data is written as it stands in the store, with its quotes: "\"\"" is an empty text that
// exists, which is not the same as a missing value.
const Settings kCommaDot = {{"sThousand", "\",\""},     {"sDecimal", "\".\""},    {"sNegativeSign", "\"-\""},
                            {"sPositiveSign", "\"\""}, {"iNegNumber", "\"1\""}, {"sGrouping", "\"3;0\""}};

// Takes the base by value, so the shared constant stays as it is. A change with an empty string
// removes the value altogether; to store an empty text, pass two quotes.
Settings With(Settings base, const Settings& changes) {
    for (const auto& [name, data] : changes) {
        if (data.empty())
            base.erase(name);
        else
            base[name] = data;
    }
    return base;
}

// The value lines have to follow the key's header, since they belong to the key above them. One
// line looks like "sGrouping"="3;0".
std::string StoreText(const Settings& settings) {
    std::string text = RegistryFile("Control Panel\\International", {});
    for (const auto& [name, data] : settings) text += "\"" + name + "\"=" + data + "\n";
    return text;
}

std::string Utf8(const XString& text) {
    char out[256] = {};
    // Length -1 converts up to and including the NUL. One byte of the zeroed buffer is held back,
    // so the result is terminated in any case.
    platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.Data(), -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

// The text is changed in place, so the result is read from the same object that held the plain
// number.
std::string Format(const std::string& number, const LocaleNumberSettings& settings) {
    XString text(number.c_str(), true);
    ApplyLocaleNumberFormat(text, settings);
    return Utf8(text);
}

TEST(LocaleNumbers, FormatsByTheStoredSettings) {
    // Each row changes a few values of kCommaDot. A closing 0 in the grouping repeats the group
    // before it: "3;2;0" gives 12,34,56,789, while "3;2" gives the same threes as "3;0". An
    // unknown negative style such as 7 acts like 1, and one that is no number acts like 0, with
    // parentheses. A negative sign longer than five characters is cut, so "NEGATIV" becomes
    // "NEGAT".
    struct Case {
        Settings changes;
        const char* number;
        const char* expected;
    } cases[] = {
        {{}, "0", "0"},
        {{}, "999", "999"},
        {{}, "1000", "1,000"},
        {{}, "-1000", "-1,000"},
        {{}, "-999", "-999"},
        {{}, "-9223372036854775808", "-9,223,372,036,854,775,808"},
        {{}, "", ""},
        {{{"sGrouping", "\"3;2;0\""}}, "123456789", "12,34,56,789"},
        {{{"sGrouping", "\"3;2;0\""}}, "1000", "1,000"},
        {{{"sGrouping", "\"3;2;0\""}}, "-1234567", "-12,34,567"},
        {{{"sGrouping", "\"3;2\""}}, "123456789", "123,456,789"},
        {{{"sGrouping", "\"3;0\""}}, "123456789", "123,456,789"},
        {{{"iNegNumber", "\"0\""}}, "-5", "(5)"},
        {{{"iNegNumber", "\"2\""}}, "-1234", "- 1,234"},
        {{{"iNegNumber", "\"3\""}}, "-1234", "1,234-"},
        {{{"iNegNumber", "\"4\""}}, "-1234", "1,234 -"},
        {{{"iNegNumber", "\"7\""}}, "-1234", "-1,234"},
        {{{"iNegNumber", "\" 2\""}}, "-1234", "- 1,234"},
        {{{"iNegNumber", "\"x\""}}, "-1234", "(1,234)"},
        {{{"iNegNumber", "dword:00000000"}}, "-1234", "-1,234"},  // not a text: the default
        {{{"sThousand", "\".\""}, {"sDecimal", "\",\""}}, "1234567", "1.234.567"},
        {{{"sThousand", "\".\""}, {"sDecimal", "\",\""}}, "1234.5", "1.234,5"},
        {{{"sThousand", ""}}, "1234567", "1234567"},
        {{{"sPositiveSign", "\"+\""}}, "42", "+42"},
        {{{"sPositiveSign", "\"+\""}}, "-42", "-42"},
        {{{"sNegativeSign", "\"NEGATIV\""}}, "-5", "NEGAT5"},
        {{{"sDecimal", "\"\""}}, "1.5", "1.5"},
        {{{"sThousand", "\"\xE2\x80\xAF\""}, {"sDecimal", "\"\xC2\xB7\""}}, "1234.5", "1\xE2\x80\xAF" "234\xC2\xB7" "5"},
    };
    for (const Case& c : cases) {
        // The store must exist before the settings are loaded and is replaced for each row, so no
        // row sees the values of another.
        ScopedRegistry store(StoreText(With(kCommaDot, c.changes)));
        SCOPED_TRACE(store.Text());
        EXPECT_EQ(Format(c.number, LoadLocaleNumberSettings()), c.expected) << c.number;
    }
    ScopedRegistry empty;  // nothing stored: ungrouped, "-" and "."
    for (const char* number : {"1234567", "-5", "1.5"}) EXPECT_EQ(Format(number, LoadLocaleNumberSettings()), number);
}

// Returns what the command prints. If it can't be started the result is empty, which the caller
// below takes as a locale that is not there.
std::string RunShell(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads until nothing more comes, so output longer than the buffer is joined from pieces.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

TEST(LocaleNumbers, AgreesWithGlibcGroupingOfTheMatchingLocale) {
    struct Locale {
        const char* name;
        Settings store;
    } locales[] = {
        {"en_US.UTF-8", kCommaDot},
        {"de_DE.UTF-8", With(kCommaDot, {{"sThousand", "\".\""}, {"sDecimal", "\",\""}})},
        {"en_IN.UTF-8", With(kCommaDot, {{"sGrouping", "\"3;2;0\""}})},
        {"de_CH.UTF-8", With(kCommaDot, {{"sThousand", "\"\xE2\x80\x99\""}})},
    };
    const std::vector<std::string> integers = {"0",       "5",        "-5",        "999",        "1000",
                                               "-1000",   "123456",   "1234567",   "-1234567",   "123456789",
                                               "-12345678901", "9223372036854775807", "-9223372036854775808"};
    // One decimal digit each, to match the %.1f below; glibc would otherwise round or pad and
    // print a different number.
    const std::vector<std::string> decimals = {"1234567.5", "-1234.2", "0.5"};
    int compared = 0;
    for (const Locale& locale : locales) {
        // Without the locale the answer is another character set or nothing, and the comparison
        // would be made against the wrong rules.
        if (RunShell(std::string("LC_ALL=") + locale.name + " locale charmap 2>/dev/null") != "UTF-8\n") continue;
        // The full path avoids the shell's built-in printf. The program repeats its format until
        // the arguments run out, so one call prints a line per integer.
        std::string command = std::string("LC_ALL=") + locale.name + " /usr/bin/printf \"%'d\\n\"";
        for (const std::string& n : integers) command += " " + n;
        for (const std::string& n : decimals)
            command += std::string("; LC_ALL=") + locale.name + " /usr/bin/printf \"%'.1f\\n\" " + n;
        std::istringstream glibc(RunShell(command));

        ScopedRegistry store(StoreText(locale.store));
        LocaleNumberSettings settings = LoadLocaleNumberSettings();
        // Must keep the order of the command, integers before decimals, because the lines of glibc
        // are matched to the numbers by position alone.
        std::vector<std::string> all = integers;
        all.insert(all.end(), decimals.begin(), decimals.end());
        for (const std::string& n : all) {
            std::string expected;
            std::getline(glibc, expected);
            EXPECT_EQ(Format(n, settings), expected) << locale.name << " " << n;
        }
        ++compared;
    }
    // The locales that were found have already been compared, and a mismatch among them still
    // fails the test.
    if (compared < 4) GTEST_SKIP() << "only " << compared << " of 4 locales are installed (package locales-all)";
}

TEST(LocaleNumbers, SettingsLoadOnceAndCompleteAcrossThreads) {
    // Every value here affects the expected "12.34.567,5-": both separators, the grouping by twos
    // after the first three digits, and the sign at the end. Settings seen half loaded would give
    // another text.
    ScopedRegistry store(StoreText(With(kCommaDot, {{"sThousand", "\".\""}, {"sDecimal", "\",\""},
                                                    {"iNegNumber", "\"3\""}, {"sGrouping", "\"3;2;0\""}})));
    constexpr int kThreads = 8;
    for (int round = 0; round < 5; ++round) {
        // A new object in each round, so there is again a first call for the threads to race for.
        LocaleNumberFormat format;
        std::latch start(kThreads);
        std::vector<std::string> results(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Holds each thread until all eight have arrived, so that their calls of
                // Settings() overlap.
                start.arrive_and_wait();
                // Each thread writes only its own element of a vector that no longer grows, so no
                // lock is needed; the results are read after the joins.
                results[size_t(t)] = Format("-1234567.5", format.Settings());
            });
        for (std::thread& t : threads) t.join();
        for (const std::string& r : results) EXPECT_EQ(r, "12.34.567,5-");
    }
}

TEST(LocaleNumbers, ProcessSettingsAreReadAtTheFirstNumberAndKept) {
    ScopedRegistry store(StoreText(With(kCommaDot, {{"sThousand", "\".\""}})));
    // The settings of the process are loaded in a child, so the other tests in this process don't
    // inherit them.
    pid_t pid = fork();
    if (pid == 0) {
        InitNumberFormatFlag();  // a fresh load, as at module load
        bool ok = Utf8(FormatNumberLocale(-1234567)) == "-1.234.567";
        // The separator changes after the first number was formatted. The next number must still
        // use the dot, which shows that the store is not read again.
        store.Write(StoreText(With(kCommaDot, {{"sThousand", "\"'\""}})));
        ok = ok && Utf8(FormatNumberLocale(1234567)) == "1.234.567";
        XString text(u"1234.25");
        // Without a settings argument the kept settings of the process apply. Both separators are
        // dots here, hence "1.234.25".
        ApplyLocaleNumberFormat(text);
        // Leaves without running destructors or exit handlers, so the child does not repeat the
        // cleanup that belongs to the parent. Its verdict travels in the exit status, as a failed
        // expectation in the child would not reach the parent.
        _exit(ok && Utf8(text) == "1.234.25" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code means something only after a normal exit, so a child ended by a signal counts
    // as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
