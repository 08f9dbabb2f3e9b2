// What the tag classes share beyond their interface: how they get their file, and the multi-value names.
#include "tags/base_tag.h"

#include "platform/file_io.h"

// Gives tag objects their file, either a borrowed handle that the XFile does not own or one opened
// from a path, and routes their changes to it. The operation state lives in BaseTag: ClearNotes
// empties the notes and the refusal, so that a reason set by Refuse belongs to the current
// operation.
void BorrowTagFile(XFile& file, platform::HANDLE handle) {
    file.path = u"";
    file.handle = handle;
    file.ownsHandle = false;
}

void OpenTagFile(XFile& file, const char16_t* path) {
    file.Open(path, platform::GENERIC_READ | platform::GENERIC_WRITE, platform::OPEN_EXISTING);
}

bool BaseTag::ReplaceRange(XFile& file, int64_t from, int64_t to, const uint8_t* bytes, uint64_t n) {
    // A joined transaction remembers the change for a later Undo; ReplaceFileRange's own one ends
    // with the call, so a completed change is then final.
    if (transaction_) return transaction_->Replace(file, from, to, bytes, n);
    return ReplaceFileRange(file, from, to, bytes, n);
}

void BaseTag::ClearNotes() {
    notes_.Clear();
    refusal_ = u"";
}

bool BaseTag::Refuse(const char16_t* reason) {
    refusal_ = reason;
    return false;
}

TrailingTags TrailingTagsOf(XFile& file, int64_t size) {
    return FindTrailingTags(size, [&file](int64_t offset, uint8_t* out, uint32_t n) {
        return file.ReadAt(offset, out, n);
    });
}

bool IsMultiValueKey(const char16_t* name) {
    static constexpr const char16_t* kNames[] = {u"artist", u"genre", u"composer", u"style", u"Album Artist"};
    for (const char16_t* multi : kNames)
        if (FieldKeysMatch(name, multi)) return true;
    return false;
}
