// TagAPEv2: APEv1 and APEv2 tags at the end of a file, in front of an ID3v1 block when there is one.
#pragma once

#include <cstdint>

#include "tags/base_tag.h"
#include "tags/tag_id3v1.h"

class TagAPEv2 : public BaseTag {
public:
    // Works on the caller's handle, which stays open.
    explicit TagAPEv2(platform::HANDLE handle);
    // Opens its own handle on path, closed with the object.
    explicit TagAPEv2(const char16_t* path);

    void SetOption(const char16_t* name) override;
    XString* GetName(XString* out) override;
    bool Read(XFieldList* out, bool addTagVersion) override;
    bool IsPresent() override;
    // merge keeps the old tag's fields that the list does not name and halves "rating".
    bool Write(const XFieldList* fields, bool merge) override;
    bool RemoveTag() override;
    bool DeleteField(const char16_t* name) override;

    // The reader. raw keeps the stored form: no "Media JukeBox: " stripping, no "rating"
    // doubling (keys are translated either way).
    bool ReadTag(XFieldList* out, bool addTagVersion, bool raw);

    // Between APE item keys and field names (toApe false: reading). counter numbers the
    // album-art fields of one read.
    static void TranslateKey(XString& name, uint32_t& counter, bool toApe, bool& isAlbumArt);
    // name becomes "Media JukeBox: " + name when old holds a field whose name begins so.
    static void ResolvePrefixedKey(XString& name, const XFieldList& old);

    XFile file;
    int32_t apeVersion = 0;  // 0 none, 1000 APEv1, 2000 APEv2: as the last read found it
    int64_t tagStart = -1;   // where the tag starts, or where a new one goes; -1 unmeasured
    uint8_t writeApe1 = 0;   // "APEWriteAPE1Tag": a new tag is APEv1
    uint8_t savedId3v1[kId3v1BlockSize] = {};  // the ID3v1 block behind the tag; first byte 0: none

private:
    // What a read found. A damaged tag is one whose bounds cannot be trusted: it is read as
    // far as it goes, but never cut or rewritten.
    enum class Found { kNone, kTag, kDamaged, kUnreadable };
    Found Load(XFieldList* out, bool addTagVersion, bool raw);
};
