// BaseTag: the one interface through which the decoder reads, writes and strips each kind of tag.
#pragma once

#include "common/xfieldlist.h"
#include "common/xfile.h"
#include "common/xlist.h"
#include "common/xstring.h"
#include "platform/win32_types.h"
#include "tags/file_rewrite.h"
#include "tags/tag_boundaries.h"

// What a look for a tag found. A read that failed is neither a tag nor its absence: the
// operation stops with the file untouched.
enum class TagProbe { kAbsent, kPresent, kReadFailed };

// A reader and writer of one kind of tag in one audio file. Each subclass starts with an
// XFile member `file` that either borrows the caller's handle (never closed here) or owns a
// handle opened from a path.
class BaseTag {
public:
    virtual ~BaseTag() = default;
    BaseTag(const BaseTag&) = delete;
    BaseTag& operator=(const BaseTag&) = delete;

    // Switches on the writing option of that exact name; unknown names and null are ignored.
    virtual void SetOption(const char16_t* name) = 0;
    virtual XString* GetName(XString* out) = 0;
    // Empties out, then adds the tag's fields; with addTagVersion also "TagVersion". True
    // also when the file has no such tag.
    virtual bool Read(XFieldList* out, bool addTagVersion) = 0;
    virtual bool IsPresent() = 0;
    // Writes the fields into the file's tag of this kind, creating it when needed; what flag
    // means is the class's own (merge for APE and ID3v1, delete mode for ID3v2).
    virtual bool Write(const XFieldList* fields, bool flag) = 0;
    // Both answer false only when the file could not be changed as asked (nothing to do is true).
    virtual bool RemoveTag() = 0;
    // Removes every field of that name (ASCII case-insensitive) from the tag in the file.
    virtual bool DeleteField(const char16_t* name) = 0;

    // The transaction this object's changes join, so that an operation on several kinds can
    // undo them all; without one each change stands alone. Not owned.
    void JoinTransaction(RewriteTransaction* transaction) { transaction_ = transaction; }

    // What the last Write, RemoveTag or DeleteField has for the host's logs: information lines,
    // and the reason when it answered false because of what the file holds, not because a call
    // failed; the tag of this kind is then as it was.
    const XStringList& Notes() const { return notes_; }
    const XString& Refusal() const { return refusal_; }

protected:
    BaseTag() = default;
    // Replaces [from, to) of file with the n bytes, in the joined transaction.
    bool ReplaceRange(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n);
    // Called first by every operation that changes the file.
    void ClearNotes();
    void Note(const XString& line) { notes_.Add(line.Data()); }
    // Answers false with the reason.
    bool Refuse(const char16_t* reason);

private:
    RewriteTransaction* transaction_ = nullptr;
    XStringList notes_;
    XString refusal_;
};

// The file member of a tag object that works on the caller's open handle.
void BorrowTagFile(XFile& file, platform::HANDLE handle);
// The file member of a tag object that opens its own handle on an existing file for reading
// and writing (deleting tags from a missing path must not create it); an invalid handle when
// that fails.
void OpenTagFile(XFile& file, const char16_t* path);

// Where the tags behind the audio of a file of that size lie (FindTrailingTags), read through
// the file; readFailed when a look could not read.
TrailingTags TrailingTagsOf(XFile& file, int64_t size);

// The field names whose several values a tag stores as separate parts: artist, genre,
// composer, style and Album Artist (ASCII case-insensitive, whole names).
bool IsMultiValueKey(const char16_t* name);
