// Option strings: parsing, printing and the dither lookup; the sample converter's mode and channel states.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/xoptions.h"
#include "common/xsampleconverter.h"
#include "support/narrow.h"
#include "support/wide.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const XOptions& options) {
    Entries out;
    // An option without a value has an empty string in values, so one index serves both lists.
    EXPECT_EQ(options.names.Count(), options.values.Count());
    for (int64_t i = 0; i < options.names.Count(); ++i) {
        out.emplace_back(Narrow(*options.names.At(i)), Narrow(*options.values.At(i)));
    }
    return out;
}

TEST(XOptions, ParseGrammar) {
    // A space, an equals sign or a quote ends the name. Spaces and equals signs are then skipped
    // up to the value, so "--dither = 5" and "-dither==0" both parse. A minus inside an unquoted
    // value stays part of it. An unclosed quote drops the value and the scan resumes right behind
    // the quote, so the "-y" of "x-y" becomes an option of its own.
    const struct {
        const char* text;
        Entries entries;
        // Printing puts one minus before the name and quotes around the value, and leaves out both
        // equals sign and quotes when the value is empty.
        const char* printed;
    } cases[] = {
        {"-dither=\"0\"", {{"dither", "0"}}, "-dither=\"0\""},
        {"-dither=0", {{"dither", "0"}}, "-dither=\"0\""},
        {"-dither 0", {{"dither", "0"}}, "-dither=\"0\""},
        {"--dither = 5", {{"dither", "5"}}, "-dither=\"5\""},
        {"-dither==0", {{"dither", "0"}}, "-dither=\"0\""},
        {"-a -b", {{"a", ""}, {"b", ""}}, "-a -b"},
        {"-a=x-y", {{"a", "x-y"}}, "-a=\"x-y\""},
        {"-a=\"x y\" -b", {{"a", "x y"}, {"b", ""}}, "-a=\"x y\" -b"},
        {"-a=\"xyz", {{"a", ""}}, "-a"},        // no closing quote: no value
        {"-a=\"x-y", {{"a", ""}, {"y", ""}}, "-a -y"},  // ... and the scan goes on after the quote
        {"---a", {{"-a", ""}}, "--a"},           // a third minus belongs to the name
        {"-a\"q\"", {{"a", "q"}}, "-a=\"q\""},  // a quote ends the name
        {"-a -a=2", {{"a", ""}, {"a", "2"}}, "-a -a=\"2\""},
        {"-", {}, ""},
        {"--", {}, ""},
        {"- -b", {{"b", ""}}, "-b"},
        {"", {}, ""},
        {"no options here", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XOptions options;
        // Leaves an old option behind, so the checks also show that the next Parse replaces the
        // list.
        options.Parse(u"-stale");
        options.Parse(Wide(c.text).c_str());
        EXPECT_EQ(EntriesOf(options), c.entries);
        EXPECT_EQ(Narrow(options.ToString()), c.printed);
    }
    XOptions none;
    none.Parse(nullptr);
    EXPECT_EQ(none.names.Count(), 0);
}

TEST(XOptions, DitherLookupMatchesTheWholeNameInAnyCase) {
    // The first match wins even without a value: "-dither -dither=4" gives index 0 and an empty
    // value.
    const struct {
        const char* text;
        int64_t index;
        const char* value;
    } cases[] = {
        {"-DITHER=3", 0, "3"}, {"-x -Dither=\"7\"", 1, "7"}, {"-dithering=1 -dith=2", -1, ""},
        {"-dither -dither=4", 0, ""}, {"", -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        XOptions options;
        options.Parse(Wide(c.text).c_str());
        EXPECT_EQ(options.IndexOfDither(), c.index);
        // GetDither empties the value when there is no such option, so a caller can't keep a
        // default in it and must go by the return value.
        XString value(u"old");
        EXPECT_EQ(options.GetDither(value), c.index >= 0);
        EXPECT_EQ(Narrow(value), c.value);
    }
}

TEST(XSampleConverter, SetupChoosesModeAndChannelStates) {
    // With options that are neither null nor empty, tag 1 at 16 or 24 bits goes from modes 0 and 1
    // to 6 and 7, which get one state per channel. The other rows get none. Any option will do:
    // "-x" gives mode 7 with dither 0. The value " 12x" is read as 12.
    const struct {
        uint32_t tag, bits;
        int32_t channels;
        const char16_t* options;
        int32_t mode;
        int64_t states;
        uint32_t dither;
    } cases[] = {
        {3, 32, 2, u"-dither=\"0\"", 4, 0, 0},
        {3, 64, 2, nullptr, 5, 0, 0},
        {1, 16, 2, nullptr, 0, 0, 0},
        {1, 16, 2, u"", 0, 0, 0},
        {1, 24, 2, nullptr, 1, 0, 0},
        {1, 8, 1, nullptr, 2, 0, 0},
        {1, 32, 2, nullptr, 3, 0, 0},
        {1, 16, 2, u"-dither=\"0\"", 6, 2, 0},
        {1, 16, 1, u"-dither=\" 12x\"", 6, 1, 12},
        {1, 24, 6, u"-x", 7, 6, 0},
        {1, 16, 0, u"-dither=1", 6, 0, 0},
        {1, 8, 2, u"-dither=1", 2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tag) + "/" + std::to_string(c.bits) + "/" + std::to_string(c.channels));
        XSampleConverter converter;
        converter.Setup(c.tag, c.bits, c.channels, c.options);
        EXPECT_EQ(converter.mode, c.mode);
        EXPECT_EQ(converter.channels, c.channels);
        EXPECT_EQ(converter.output, nullptr);
        ASSERT_EQ(converter.channelStates.Count(), c.states);
        for (int64_t i = 0; i < c.states; ++i) {
            EXPECT_EQ(converter.channelStates.At(i)->bits, c.bits);
            EXPECT_EQ(converter.channelStates.At(i)->dither, c.dither);
            EXPECT_TRUE(converter.channelStates.Names().At(i)->IsEmpty());
        }
        // Without states, as with 0 channels in mode 6, there is no last item to compare.
        if (c.states > 0) {
            EXPECT_EQ(converter.channelStates.Current(), converter.channelStates.At(c.states - 1));
        }
    }
}

TEST(XSampleConverter, LaterSetupsRebuildOrKeepTheStates) {
    XSampleConverter converter;
    converter.Setup(1, 16, 2, u"-dither=\"0\"");
    ASSERT_EQ(converter.channelStates.Count(), 2);
    // The number of states can therefore differ from the channels asked for: 2 remain here beside
    // 6.
    converter.Setup(1, 32, 6, u"-dither=\"0\"");  // 32 bits builds no states and keeps the old ones
    EXPECT_EQ(converter.mode, 3);
    EXPECT_EQ(converter.channelStates.Count(), 2);
    converter.Setup(1, 24, 1, u"-dither=\"0\"");   // a new format with states replaces them
    EXPECT_EQ(converter.mode, 7);
    ASSERT_EQ(converter.channelStates.Count(), 1);
    EXPECT_EQ(converter.channelStates.At(0)->bits, 24u);
    converter.Setup(1, 20, 2, nullptr);  // a bit depth without a mode keeps the last one
    EXPECT_EQ(converter.mode, 7);
}

}  // namespace
