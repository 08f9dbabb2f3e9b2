// What every tag class shares through BaseTag: names, options, untagged files and who closes the handle.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/narrow.h"
#include "tags/tag_apev2.h"
#include "tags/tag_id3v1.h"
#include "tags/tag_id3v2.h"
#include "tags/tag_support.h"

using namespace tagtest;

namespace {

// Runs the same checks over the APE, ID3v2 and ID3v1 classes through the BaseTag interface: name
// and options, reading an untagged file, handle ownership and a missing path. Each Kind row
// supplies what BaseTag does not show, namely how to build the tag from a handle or a path, its
// option name, and how to look at its option state and handle. The tests loop over the rows, and
// those that share one scratch file across the loop need it back in its untagged state before the
// next row.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<BaseTag>(platform::HANDLE)> borrow;
    std::function<std::unique_ptr<BaseTag>(const char16_t*)> open;
    const char16_t* option;
    std::function<bool(BaseTag&)> optionSet;
    std::function<platform::HANDLE(BaseTag&)> handle;
};

// The casts are unchecked, so optionSet and handle may be called only with a tag built by the same
// row. ID3v2WriteV24 shows as versionOption 3; the other two options are plain flags.
const Kind kKinds[] = {
    {"APE", [](platform::HANDLE h) { return std::make_unique<TagAPEv2>(h); },
     [](const char16_t* p) { return std::make_unique<TagAPEv2>(p); }, u"APEWriteAPE1Tag",
     [](BaseTag& t) { return static_cast<TagAPEv2&>(t).writeApe1 != 0; },
     [](BaseTag& t) { return static_cast<TagAPEv2&>(t).file.handle; }},
    {"ID3v2", [](platform::HANDLE h) { return std::make_unique<TagID3v2>(h); },
     [](const char16_t* p) { return std::make_unique<TagID3v2>(p); }, u"ID3v2WriteV24",
     [](BaseTag& t) { return static_cast<TagID3v2&>(t).versionOption == 3; },
     [](BaseTag& t) { return static_cast<TagID3v2&>(t).file.handle; }},
    {"ID3v1", [](platform::HANDLE h) { return std::make_unique<TagID3v1>(h); },
     [](const char16_t* p) { return std::make_unique<TagID3v1>(p); }, u"ID3v1Write10",
     [](BaseTag& t) { return static_cast<TagID3v1&>(t).writeV10 != 0; },
     [](BaseTag& t) { return static_cast<TagID3v1&>(t).file.handle; }},
};

// F_GETFD fails on a closed descriptor. The number can be reused by a later open, so the answer
// counts only right after the close.
bool DescriptorOpen(platform::HANDLE h) { return fcntl(platform::DescriptorFromHandle(h), F_GETFD) != -1; }

TEST(BaseTag, NamesAndOptionsMatchExactly) {
    for (const Kind& kind : kKinds) {
        std::unique_ptr<BaseTag> tag = kind.borrow(platform::InvalidHandle());
        XString name(u"stale");
        EXPECT_EQ(tag->GetName(&name), &name);
        EXPECT_EQ(Narrow(name), kind.name);

        XString lower(kind.option);
        // Neither the lower-case spelling, nor null, nor another class's option may take effect,
        // so the option is still off at the check below.
        tag->SetOption(lower.ToLower().Data());
        tag->SetOption(nullptr);
        for (const Kind& other : kKinds)
            if (&other != &kind) tag->SetOption(other.option);
        EXPECT_FALSE(kind.optionSet(*tag)) << kind.name;
        tag->SetOption(kind.option);
        tag->SetOption(u"something else");
        EXPECT_TRUE(kind.optionSet(*tag)) << kind.name << ": another name never clears it";
    }
}

TEST(BaseTag, AnUntaggedFileReadsAsAnEmptyListWithoutVersion) {
    Scratch file(Audio());
    for (const Kind& kind : kKinds) {
        std::unique_ptr<BaseTag> tag = kind.open(file.WidePath().c_str());
        XFieldList list;
        // A field already in the list proves that Read empties it even when it finds no tag.
        list.AddText(u"left over", u"x");
        EXPECT_TRUE(tag->Read(&list, true)) << kind.name;
        EXPECT_EQ(list.Count(), 0) << kind.name;
        EXPECT_FALSE(tag->IsPresent()) << kind.name;
        EXPECT_TRUE(tag->RemoveTag()) << kind.name << ": nothing to do is no failure";
        EXPECT_TRUE(tag->DeleteField(u"Title")) << kind.name;
    }
    EXPECT_EQ(file.Bytes(), Audio());
}

TEST(BaseTag, ABorrowedHandleOutlivesTheTagAndAnOpenedOneDoesNot) {
    Scratch file(Audio());
    for (const Kind& kind : kKinds) {
        XFile owner;
        ASSERT_TRUE(file.Open(owner));
        // The tag is destroyed at once, and the descriptor it was lent must still be open.
        kind.borrow(owner.handle).reset();
        EXPECT_TRUE(DescriptorOpen(owner.handle)) << kind.name;

        std::unique_ptr<BaseTag> opened = kind.open(file.WidePath().c_str());
        XFieldList list;
        FillText(list, "Title=T");
        // For ID3v2 the flag is delete mode; for the others it merges.
        ASSERT_TRUE(opened->Write(&list, kind.name != std::string("ID3v2"))) << kind.name << " writes through its own handle";
        ASSERT_NE(file.Bytes(), Audio()) << kind.name;
        platform::HANDLE own = kind.handle(*opened);
        ASSERT_TRUE(DescriptorOpen(own));
        opened.reset();
        EXPECT_FALSE(DescriptorOpen(own)) << kind.name;
        // Takes the tag off again so that the next kind starts from the plain audio.
        opened = kind.open(file.WidePath().c_str());
        opened->RemoveTag();
    }
    EXPECT_EQ(file.Bytes(), Audio());
}

// Only deleting works from a path: a missing file stays missing, and nothing happens to it.
TEST(BaseTag, FromAPathAMissingFileIsNotCreated) {
    TempDir dir;
    const std::string path = dir.File("new.mp3");
    for (const Kind& kind : kKinds) {
        std::unique_ptr<BaseTag> tag = kind.open(std::u16string(path.begin(), path.end()).c_str());
        EXPECT_FALSE(tag->IsPresent()) << kind.name;
        // Failure here, whereas the same call on an existing untagged file succeeds.
        EXPECT_FALSE(tag->RemoveTag()) << kind.name;
        EXPECT_FALSE(tag->DeleteField(u"Title")) << kind.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << kind.name;
    }
}

}  // namespace
