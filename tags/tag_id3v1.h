// TagID3v1: the 128-byte ID3v1 and ID3v1.1 block that ends a file, and the ID3v1 genre names.
#pragma once

#include <cstdint>

#include "tags/base_tag.h"
#include "tags/tag_boundaries.h"

constexpr int32_t kId3v1GenreCount = 128;
constexpr int32_t kId3v1GenreWidth = 20;
// ANSI names padded with zero bytes, indexed by the genre byte; 126 "Undefined", 127 "[No Genre]".
extern const char ID3v1Genres[kId3v1GenreCount][kId3v1GenreWidth];

enum class TrailerRead { kTooShort, kRead, kFailed };
// Reads the file's last 131 bytes: kTooShort for a file under 131 bytes; kFailed when the size
// query, the seek or the read fails or brings fewer bytes than the file holds.
TrailerRead ReadTrailerProbe(XFile& file, uint8_t (&probe)[kTrailerProbeSize]);

// ID3v1 text holds several values joined by "; ", fields join them by CR; only the
// multi-value names change (IsMultiValueKey).
void ConvertMultiValueSeparator(const char16_t* name, XString& text, bool reading);

class TagID3v1 : public BaseTag {
public:
    // Works on the caller's handle, which stays open.
    explicit TagID3v1(platform::HANDLE handle);
    // Opens its own handle on path, closed with the object.
    explicit TagID3v1(const char16_t* path);

    void SetOption(const char16_t* name) override;
    XString* GetName(XString* out) override;
    bool Read(XFieldList* out, bool addTagVersion) override;
    bool IsPresent() override;
    // merge keeps the old block's fields that the list does not name.
    bool Write(const XFieldList* fields, bool merge) override;
    bool RemoveTag() override;
    bool DeleteField(const char16_t* name) override;
    // IsPresent that tells a failed read apart.
    TagProbe Probe();

    XFile file;
    uint8_t writeV10 = 0;  // "ID3v1Write10": write ID3v1.0 blocks (no track byte, 30-byte comment)

private:
    // The file's block into out (empty when absent); kAbsent also for a file under 131 bytes,
    // which *tooShort then tells.
    TagProbe Load(XFieldList* out, bool addTagVersion, bool* tooShort);
    // Cuts the block off the file, with a Lyrics3v2 block in front of it.
    bool Cut();
};
