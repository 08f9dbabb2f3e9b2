// TagAPEv2: APEv1 and APEv2 tags at the end of a file, in front of an ID3v1 block when there is one.
#pragma once

#include <cstdint>
#include <vector>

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
    // IsPresent that tells a failed read apart.
    TagProbe Probe();

    // The reader. raw keeps the stored form: no "Media JukeBox: " stripping, no "rating"
    // doubling (keys are translated either way).
    bool ReadTag(XFieldList* out, bool addTagVersion, bool raw);

    // Between APE item keys and field names (toApe false: reading). counter numbers the
    // album-art fields of one read.
    static void TranslateKey(XString& name, uint32_t& counter, bool toApe, bool& isAlbumArt);
    // name becomes "Media JukeBox: " + name when old holds a field whose name begins so.
    static void ResolvePrefixedKey(XString& name, const XFieldList& old);

    // An item as the file holds it, kept byte for byte while its field is not named; field is the
    // index of the field it gave in the read, -1 for none (no key or value, a kind not used here).
    struct StoredItem {
        std::vector<uint8_t> bytes;
        int64_t field;
    };

    XFile file;
    int32_t apeVersion = 0;  // 0 none, 1000 APEv1, 2000 APEv2: as the last read found it
    int64_t tagStart = -1;   // where the tag starts, or where a new one goes; -1 unmeasured
    uint8_t writeApe1 = 0;   // "APEWriteAPE1Tag": a new tag is APEv1

private:
    // What a read found. A damaged tag (items that do not add up to the footer's word, or no
    // header where the footer says one is) is read as far as it goes; an invalid one (unknown
    // version, impossible size) not at all. A damaged tag is rewritten, and either removed
    // whole, only when its bounds are certain.
    enum class Found { kNone, kTag, kDamaged, kInvalid, kReadFailed };
    Found Load(XFieldList* out, bool addTagVersion, bool raw);
    // Whether the header at tagStart repeats the footer's version, size and count.
    Found CheckHeader(const uint8_t* footer, Found found);
    // Whether a tag of that state may be rewritten; false, with the reason, when it is left alone.
    bool Rewritable(Found found);
    // Writes the new tag in the old one's place: the old items in their order, each as stored
    // unless its field is named (the named field takes the first one's place) or is dropped, then
    // the named fields the tag did not hold. old is the raw read the items came with.
    bool Store(const XFieldList& old, const XFieldList& incoming, const char16_t* dropped, Found found);

    int64_t tagEnd = -1;  // where the tag's footer ends, or a new tag would: the trailing blocks follow
    std::vector<StoredItem> items_;  // the last Load's items as stored
    bool boundsCertain_ = false;  // the last Load found a header that agrees with the footer
};
