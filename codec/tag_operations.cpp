// clDecoder's tag work: merged tags at Open, tags from captured bytes, writing a host field list
// into the kinds of tag a file has or the user chose, and deleting whole tags or fields.
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "codec/decoder.h"
#include "codec/mpeg/stream_signature.h"
#include "common/byte_reader.h"
#include "common/log.h"
#include "common/registry.h"
#include "common/tempfile.h"
#include "common/xlist.h"
#include "platform/file_io.h"
#include "tags/tag_apev2.h"
#include "tags/tag_boundaries.h"
#include "tags/tag_id3v1.h"
#include "tags/tag_id3v2.h"

namespace {

constexpr const char16_t* kTagging = u"Software\\Brennowick\\Sonvaltrix\\Tagging";
constexpr const char* kReadIDTags = "clDecoder::ReadIDTags";
constexpr const char* kReadFromMemory = "clDecoder::ReadIDTagsFromMpeg123DecoderMemory";
constexpr const char* kWriteIDTags = "clDecoder::WriteIDTags";
constexpr const char* kDeleteATag = "clDecoder::DeleteATag";
constexpr uint32_t kDefaultPadding = 1024;
constexpr uint32_t kZeroTail = 1000;  // behind the captured tag, so its padding reads as padding
constexpr uint32_t kShownDataBytes = 20;
constexpr const char16_t* kOpenFailed = u"Error opening file, check no other program has it open.";
constexpr const char16_t* kNotRestored = u"The file could not be restored after the failure; it may be damaged.";

// The kinds of tag a write goes to.
enum Kinds : uint32_t { kNone = 0, kApe = 1, kID3v2 = 2, kID3v1 = 4 };

uint32_t Tagging(const char16_t* name, uint32_t fallback = 0) { return RegReadDwordSetting(kTagging, name, fallback); }

// "Mp3TagDefault" for a file without tags, and for one whose ID3v1 block cannot hold the fields.
uint32_t KindsForUntagged(uint32_t choice) {
    constexpr uint32_t kTable[] = {kApe | kID3v1, kApe, kID3v1, kID3v2, kID3v2 | kID3v1};
    return choice < std::size(kTable) ? kTable[choice] : kNone;
}

uint32_t KindsBeyondID3v1(uint32_t choice) {
    if (choice <= 1) return kApe | kID3v1;
    if (choice == 3 || choice == 4) return kID3v2 | kID3v1;
    return kID3v1;
}

void AppendVersion(XString* summary, const XString& version) {
    if (!summary->IsEmpty() && !version.IsEmpty()) *summary += u" & ";
    *summary += version;
}

void TraceCount(const HostLogContext* log, int64_t count) {
    LogTrace(u" contained ", log, nullptr, false, nullptr);
    LogTrace(XString::FromInt64(count).Data(), log, nullptr, false, nullptr);
    LogTrace(u" tags:", log, nullptr, true, nullptr);
}

// Name, ": ", then the value, or for raw bytes their count and the first bytes as text.
void TraceFields(const HostLogContext* log, const XFieldList& fields) {
    if (!platform::IsValidHandle(log->traceLog)) return;
    for (int64_t i = 0; i < fields.Count(); ++i) {
        const XField& field = *fields.At(i);
        XString line = field.key;
        line += u": ";
        if (!field.value.IsEmpty()) {
            line += field.value;
        } else {
            line += u"DATA Length: ";
            line += XString::FromInt64(int64_t(field.data.Size()));
            line += u"   ";
            char16_t shown[kShownDataBytes + 1] = {};
            uint64_t n = field.data.Size() < kShownDataBytes ? field.data.Size() : kShownDataBytes;
            for (uint64_t b = 0; b < n; ++b) {
                uint8_t c = field.data.Data()[b];
                shown[b] = c >= 32 && c <= 126 ? char16_t(c) : u'.';
            }
            line += shown;
        }
        LogTrace(line.Data(), log, nullptr, true, u"\t\t\t");
    }
}

// The three tag objects of one operation, always used in this order. Their changes form one
// transaction, so a failure in any kind puts the kinds changed before it back as well.
struct TagSet {
    RewriteTransaction changes;
    TagAPEv2 ape;
    TagID3v2 id3v2;
    TagID3v1 id3v1;

    explicit TagSet(platform::HANDLE handle) : ape(handle), id3v2(handle), id3v1(handle) { Join(); }
    explicit TagSet(const char16_t* path) : ape(path), id3v2(path), id3v1(path) { Join(); }

    void Join() {
        for (int i = 0; i < kCount; ++i) At(i)->JoinTransaction(&changes);
    }
    // After a failure: every change undone, or a line saying the file could not be.
    void Undo(const HostLogContext* log, const char* function) {
        if (!changes.Undo()) LogError(kNotRestored, log, function);
    }

    BaseTag* At(int i) {
        BaseTag* order[] = {&ape, &id3v2, &id3v1};
        return order[i];
    }
    static constexpr int kCount = 3;
};

// Tags go into MPEG audio files only: a file that another format's signature starts (after a
// leading ID3v2 tag, where one stands), or a container of MPEG audio (a tag in front of its
// signature or behind its last chunk is one its readers never find), is refused with an error
// line and left as it is. A read that fails tells nothing here; the tag classes meet it themselves.
bool RefusesTags(XFile& file, const HostLogContext* log, const char* function) {
    std::vector<uint8_t> bytes(kSignatureBytes);
    int64_t start = 0;
    for (int pass = 0; pass < 2; ++pass) {
        uint64_t got = 0;
        if (file.ReadAt(start, bytes.data(), bytes.size(), &got) == ReadResult::kFailed) return false;
        ByteReader in(bytes.data(), size_t(got));
        Id3v2Header tag;
        if (pass == 0 && ReadId3v2Header(in, tag, Id3v2Versions::kAnyForBounds)) {
            start = int64_t(tag.TotalSize());
            continue;
        }
        const StreamSignature signature = ReadFileSignature(
            bytes.data(), size_t(got), start,
            [&file](int64_t offset, uint8_t* out, uint64_t n, uint64_t* placed) { return file.ReadAt(offset, out, n, placed); });
        if (signature.kind == SignatureKind::kNone) return false;
        const bool other = signature.kind == SignatureKind::kOtherFormat;
        LogError((other ? NotMpegAudioMessage(signature) : ContainerTagsMessage(signature)).Data(), log, function);
        return true;
    }
    return false;
}

void SetTaggingOptions(TagSet& tags, bool writeV10) {
    if (writeV10) tags.id3v1.SetOption(u"ID3v1Write10");
    constexpr const char16_t* kVersions[] = {nullptr, u"ID3v2WriteV22", u"ID3v2WriteV221", u"ID3v2WriteV24"};
    uint32_t version = Tagging(u"Mp3ID3v2Version");
    if (version >= 1 && version <= 3) tags.id3v2.SetOption(kVersions[version]);
    uint32_t encoding = Tagging(u"Mp3ID3v2UnicodeEncode");
    if (encoding == 1) tags.id3v2.SetOption(u"ID3v2EncodeUni");
    if (encoding == 2) tags.id3v2.SetOption(u"ID3v2EncodeUTF8");
    if (Tagging(u"Mp3ID3v2AllowFullDate")) tags.id3v2.SetOption(u"WriteFullDateInYearTag");
    if (Tagging(u"Mp3ID3v2WriteStrictYearDate")) tags.id3v2.SetOption(u"WriteStrictYearDate");
}

// What the code of a failed write says to the user; empty for one that says nothing more.
XString CauseOf(platform::DWORD code) {
    switch (code) {
        case platform::ERROR_SUCCESS: return XString();
        case platform::ERROR_DISK_FULL: return XString(u"the disk is full");
        case platform::ERROR_ACCESS_DENIED: return XString(u"access to the file was denied");
        case platform::ERROR_SHARING_VIOLATION: return XString(u"another program is using the file");
        case platform::ERROR_WRITE_FAULT: return XString(u"the device could not be written");
        default: {
            XString cause(u"system error ");
            cause += XString::FromInt64(int64_t(code));
            return cause;
        }
    }
}

// "Error writing APE tag.", "Error deleting Title from ID3v1 tag.": that writer stopped; when it
// refused for what the file holds, the reason follows, and when a write failed, what the system
// said of it ("Error writing ID3v2 tag: the disk is full.").
void ReportTagFailure(const char16_t* what, const char16_t* field, BaseTag& tag, platform::DWORD failureCode,
                      const HostLogContext* log, const char* function) {
    XString name, message = what;
    if (field) {
        message += field;
        message += u" from ";
    }
    message += *tag.GetName(&name);
    message += u" tag";
    const XString cause = tag.Refusal().IsEmpty() ? CauseOf(failureCode) : tag.Refusal();
    if (!cause.IsEmpty()) {
        message += u": ";
        message += cause;
    }
    message += u".";
    LogError(message.Data(), log, function);
}

// After each change of one kind: its information lines, and whether the operation goes on. A
// kind refused for what the file holds is left as it is and the others are still changed; a
// failed call undoes every kind.
bool Continues(bool done, BaseTag& tag, const HostLogContext* log, const char* function) {
    for (int64_t i = 0; i < tag.Notes().Count(); ++i) LogInformation(tag.Notes().At(i)->Data(), log, function);
    return done || !tag.Refusal().IsEmpty();
}

bool NameIs(const XField& field, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names)
        if (FieldKeysMatch(field.key.Data(), name)) return true;
    return false;
}

// The bytes an ID3v1 slot would receive: multi-value separators as written, then the code page.
int32_t ID3v1Bytes(const XField& field) {
    XString text = field.value;
    ConvertMultiValueSeparator(field.key.Data(), text, false);
    return StrLenA(text.ToAnsi());
}

// A track byte holds a plain number up to 255, and only an ID3v1.1 block has one.
bool FitsTrackByte(const XString& value, bool writeV10) {
    if (value.IsEmpty()) return true;
    if (writeV10 || value.Length() > 3) return false;
    for (int32_t i = 1; i <= value.Length(); ++i)
        if (value.GetAt(i) < u'0' || value.GetAt(i) > u'9') return false;
    return value.ToInt64() <= 255;
}

bool IsID3v1Genre(const XString& value) {
    if (value.IsEmpty()) return true;
    for (const char* name : ID3v1Genres) {
        XString genre(name, false);
        if (FieldKeysMatch(genre.Data(), value.Data())) return true;
    }
    return false;
}

}  // namespace

void clDecoder::ReadIDTags(XString* summary) {
    tags.Clear();
    *summary = u"";
    if (feedMode || input.IsHttp()) return;
    TraceScope trace(&log, kReadIDTags);
    TagSet set(input.FileHandle());
    for (int i = 0; i < TagSet::kCount; ++i) {
        BaseTag* tag = set.At(i);
        XString name;
        tag->GetName(&name);
        LogTrace(u"Reading Tag: ", &log, nullptr, false, nullptr);
        LogTrace(name.Data(), &log, nullptr, false, nullptr);
        XFieldList fresh;
        if (!tag->Read(&fresh, true)) {
            XString message = u"Error reading ";
            message += name;
            message += u" tag.";
            LogInformation(message.Data(), &log, kReadIDTags);
        }
        AppendVersion(summary, fresh.TakeTagVersion());
        TraceCount(&log, fresh.Count());
        TraceFields(&log, fresh);
        tags.Merge(fresh, false);
    }
    if (platform::IsValidHandle(input.FileHandle())) input.Seek(0, platform::FILE_BEGIN);
    trace.Exit();
}

void clDecoder::ReadIDTagsFromMpeg123DecoderMemory(XString* summary, const XByteBuffer* captured) {
    tags.Clear();
    *summary = u"";
    TraceScope trace(&log, kReadFromMemory);
    XTempFile temp;
    MakeTempFile(temp.path);
    XFile file;
    // The name was created exclusively for us: open that file, never create or truncate by name.
    if (!temp.path.IsEmpty()) file.Open(temp.path.Data(), platform::GENERIC_READ | platform::GENERIC_WRITE,
                                        platform::OPEN_EXISTING);
    if (captured && captured->Data())
        file.Write(captured->Data(), uint32_t(captured->Size()), XFile::kWriteAtCurrent);
    std::unique_ptr<uint8_t[]> zeros(new (std::nothrow) uint8_t[kZeroTail]());
    if (zeros) file.Write(zeros.get(), kZeroTail, XFile::kWriteAtCurrent);
    if (platform::IsValidHandle(file.handle)) {
        platform::LONG high = 0;
        platform::SetFilePointer(file.handle, 0, &high, platform::FILE_BEGIN);
    }
    TagID3v2 tag(file.handle);
    tag.Read(&tags, true);
    AppendVersion(summary, tags.TakeTagVersion());
    TraceCount(&log, tags.Count());
    TraceFields(&log, tags);
    file.Close();
    trace.Exit();
}

bool clDecoder::TagsNeedMoreThanID3v1(const XFieldList* fields, bool writeV10) {
    for (int64_t i = 0; i < fields->Count(); ++i) {
        const XField& field = *fields->At(i);
        XString roundTrip(XString(field.value).ToAnsi(), false);
        if (!(roundTrip == field.value.Data())) return true;
        if (NameIs(field, {u"ARTIST", u"TITLE", u"ALBUM"})) {
            if (ID3v1Bytes(field) > 30) return true;
        } else if (NameIs(field, {u"COMMENT"})) {
            if (ID3v1Bytes(field) > (writeV10 ? 30 : 28)) return true;
        } else if (NameIs(field, {u"YEAR"})) {
            if (ID3v1Bytes(field) > 4) return true;
        } else if (NameIs(field, {u"TRACK"})) {
            if (!FitsTrackByte(field.value, writeV10)) return true;
        } else if (NameIs(field, {u"GENRE"})) {
            if (!IsID3v1Genre(field.value)) return true;
        } else {
            return true;
        }
    }
    return false;
}

bool clDecoder::WriteIDTags(const char16_t* path, const uint8_t* blob, uint32_t blobSize) {
    TraceScope trace(&log, kWriteIDTags);
    if (!path || !blob || blobSize == 0 || feedMode) return false;
    XFieldList fields;
    fields.Deserialize(blob, blobSize);
    fields.StripInternalFields();
    if (fields.Count() == 0) return true;

    XString line = u"Opening file '";
    line += path;
    line += u"' for write access: ";
    LogTrace(line.Data(), &log, nullptr, false, nullptr);
    XFile file;
    file.Open(path, platform::GENERIC_READ | platform::GENERIC_WRITE, platform::OPEN_ALWAYS);
    if (!platform::IsValidHandle(file.handle)) {
        LogError(kOpenFailed, &log, kWriteIDTags);
        return false;
    }
    LogTrace(u"Opened", &log, nullptr, true, nullptr);
    if (RefusesTags(file, &log, kWriteIDTags)) return false;

    TagSet set(file.handle);
    const bool writeV10 = Tagging(u"Mp3ID3v1WriteV10") != 0;
    SetTaggingOptions(set, writeV10);
    // A look that fails to read is no answer: guessing "untagged" would add kinds the file lacks.
    uint32_t id3v2Size = 0;
    TagProbe found[] = {set.ape.Probe(), set.id3v2.ProbeHeader(&id3v2Size), set.id3v1.Probe()};
    // A file whose only ID3v2 tag is appended at the end has that kind too: a leading tag is
    // written for it, which readers take first.
    if (found[1] == TagProbe::kAbsent) found[1] = set.id3v2.ProbeAppended();
    constexpr uint32_t kOrder[] = {kApe, kID3v2, kID3v1};
    uint32_t present = kNone;
    for (int i = 0; i < TagSet::kCount; ++i) {
        if (found[i] == TagProbe::kReadFailed) {
            ReportTagFailure(u"Error reading ", nullptr, *set.At(i), 0, &log, kWriteIDTags);
            return false;
        }
        if (found[i] == TagProbe::kPresent) present |= kOrder[i];
    }
    uint32_t kinds = present;
    if (present == kID3v1 && TagsNeedMoreThanID3v1(&fields, writeV10))
        kinds = KindsBeyondID3v1(Tagging(u"Mp3TagDefault"));
    else if (present == kNone)
        kinds = KindsForUntagged(Tagging(u"Mp3TagDefault"));
    set.id3v2.maxPadding = int32_t(Tagging(u"Mp3TagPadding", kDefaultPadding));

    // An ID3v2 header claiming more than the file holds is not to be trusted; judge it on the file
    // as it is now, before an APE write grows the file enough to make the claim look sound.
    const int64_t sizeBefore = file.Size();
    const bool id3v2Sound = sizeBefore >= 0 && id3v2Size <= sizeBefore - set.id3v2.tagOffset;
    // A kind that fails undoes the ones written before it, so the host never reports fields as
    // saved that did not all reach the file; one refused for what the file holds stays as it is.
    bool complete = true;
    for (int i = 0; i < TagSet::kCount; ++i) {
        if (!(kinds & kOrder[i])) continue;
        BaseTag* tag = set.At(i);
        // ID3v2 replaces the listed names and keeps the rest; the others merge.
        const bool written = (kOrder[i] != kID3v2 || id3v2Sound) && tag->Write(&fields, kOrder[i] != kID3v2);
        if (!written) ReportTagFailure(u"Error writing ", nullptr, *tag, set.changes.FailureCode(), &log, kWriteIDTags);
        complete = complete && written;
        if (Continues(written, *tag, &log, kWriteIDTags)) continue;
        set.Undo(&log, kWriteIDTags);
        return false;
    }
    trace.Exit();
    return complete;
}

int32_t clDecoder::DeleteATag(const char16_t* path, const char16_t* names) {
    if (feedMode) return 0;
    TraceScope trace(&log, kDeleteATag);
    XStringList list;
    const bool wholeTags = !names || !*names;
    if (!wholeTags) list.FromMultiString(names);
    TagSet set(path);
    // A file that will not open has nothing to delete (1). A removal that fails undoes the
    // ones before it (each kind stays as it was) and answers 0; one refused for what the file
    // holds leaves that kind as it is, the others go on, and the answer is 0.
    bool removed = true, complete = true;
    if (!platform::IsValidHandle(set.ape.file.handle)) LogError(kOpenFailed, &log, kDeleteATag);
    else if (RefusesTags(set.ape.file, &log, kDeleteATag)) {
        trace.Exit();
        return 0;
    }
    for (int i = 0; removed && platform::IsValidHandle(set.ape.file.handle) && i < TagSet::kCount; ++i) {
        BaseTag* tag = set.At(i);
        if (wholeTags) {
            const bool done = tag->RemoveTag();
            if (!done) ReportTagFailure(u"Error removing ", nullptr, *tag, set.changes.FailureCode(), &log, kDeleteATag);
            complete = complete && done;
            removed = Continues(done, *tag, &log, kDeleteATag);
        }
        for (int64_t n = 0; removed && !wholeTags && n < list.Count(); ++n) {
            const bool done = tag->DeleteField(list.At(n)->Data());
            if (!done) ReportTagFailure(u"Error deleting ", list.At(n)->Data(), *tag, set.changes.FailureCode(), &log, kDeleteATag);
            complete = complete && done;
            removed = Continues(done, *tag, &log, kDeleteATag);
        }
    }
    if (!removed) set.Undo(&log, kDeleteATag);
    trace.Exit();
    return removed && complete ? 1 : 0;
}
