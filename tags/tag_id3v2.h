// TagID3v2: the ID3v2 tag at the start of an audio file, read into and written from field lists.
#pragma once

#include <cstdint>
#include <vector>

#include "tags/base_tag.h"
#include "tags/id3v2/id3_tag.h"
#include "tags/tag_boundaries.h"

class TagID3v2 final : public BaseTag {
public:
    // Borrows a handle that someone else closes.
    explicit TagID3v2(platform::HANDLE handle);
    // Opens its own handle on an existing file.
    explicit TagID3v2(const char16_t* path);

    void SetOption(const char16_t* name) override;
    XString* GetName(XString* out) override;
    bool Read(XFieldList* out, bool addTagVersion) override;
    bool IsPresent() override;
    // deleteMode: every listed name is removed; otherwise listed names are replaced, the rest kept.
    bool Write(const XFieldList* fields, bool deleteMode) override;
    bool RemoveTag() override;
    bool DeleteField(const char16_t* name) override;

    // The whole tag as the header gives it (footer included), 0 when there is none.
    uint32_t GetTagSize();
    // GetTagSize that tells a failed read apart; *size is 0 unless a tag is present.
    TagProbe ProbeHeader(uint32_t* size);
    TagProbe ProbeHeaderAt(int64_t offset, uint32_t* size);
    // Whether an appended tag (with a footer) stands behind the audio.
    TagProbe ProbeAppended();
    static bool ParseFromFile(id3parser::tag& tag, XFile& file, int64_t offset);
    // ParseFromFile that tells a failed read apart from bytes that are no tag. forRewrite keeps
    // what reading passes over (id3parser::parseCallback::keepPassedOver).
    enum class Parsed { kTag, kUnparseable, kReadFailed };
    static Parsed ParseTag(id3parser::tag& tag, XFile& file, int64_t offset, bool forRewrite);

    XFile file;
    int32_t textEncoding = 0;  // 0 ANSI code page, 1 UTF-16 with BOM, 2 UTF-8
    int32_t versionOption = 2;  // 3: a new tag is v2.4; anything else gives v2.3
    int64_t tagOffset = 0;
    uint8_t fullDateInYear = 0;
    uint8_t strictYearDate = 0;
    int32_t maxPadding = 0;
    int32_t sizeAlign = 1;

private:
    // The new tag's bytes; false when the library refuses the tag.
    bool Render(const XFieldList& fields, bool deleteMode, uint32_t oldSize, bool* empty,
                id3parser::streamOutBuffer& out);
    // Where the leading tags end: the one at tagOffset and any right behind it; false when a read
    // failed. *sound is false when the first header claims more than the file holds (*end stays).
    bool FindLeadingEnd(int64_t* end, bool* sound);
    // The appended tags (with a footer) behind the audio, from the front.
    bool FindAppendedTags(std::vector<TrailingBlock>* out);
    // The list applied to the parsed tag's frames: the field merge, pictures, the CD identifier.
    void Rebuild(const XFieldList& fields, bool deleteMode, id3parser::tag& tag);
    // A field deleted goes from the appended tags too, each rewritten in its place with its
    // footer; one that holds none of the names stays byte for byte.
    bool DeleteFromAppendedTags(const XFieldList& names);
    // A v2.2 tag becomes v2.3: an information line for each frame that has no v2.3 form.
    void NoteFramesWithoutV23Form(const id3parser::tag& tag);
};

bool IsAlbumArtField(const XField& field);
// An empty label and "Undefined" are type 0; other labels go through the picture-label table.
int32_t PictureTypeFromName(const char16_t* label);
// Lyrics and comments keep carriage returns inside one value; every other field splits at them.
bool IsMultiValueField(const XField& field);
// The names the host uses for two frames whose field names differ from the writer's.
XString MapID3v2WriteKey(const XString& key);
