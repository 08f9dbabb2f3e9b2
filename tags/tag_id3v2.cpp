// TagID3v2: binds the ID3v2 library to the file at the tag's offset and to the system's field lists.
#include "tags/tag_id3v2.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/xlist.h"
#include "platform/file_io.h"
#include "tags/album_art.h"
#include "tags/file_rewrite.h"
#include "tags/id3v2/fields_to_frames.h"
#include "tags/id3v2/frames_to_fields.h"
#include "tags/id3v2/id3_writer.h"
#include "tags/tag_boundaries.h"

namespace {

// Size of the stack buffer that skip() reads into: a skip of 2500 bytes goes as 1024, 1024 and
// 452.
constexpr uint32_t kSkipChunk = 1024;
// Bounds the row of leading tags a delete looks for, however many a crafted file stacks.
constexpr int kMaxLeadingTags = 64;

// The library reads the tag straight from the file through this stream. A read that fails, or
// brings fewer bytes than the file still holds, is remembered: the parse then failed on the
// device, not on the tag.
class myStreamIn final : public id3parser::streamIn {
public:
    // Nothing seeks here: the caller must already have moved the file to offset, because position_
    // only counts along with the reads. The size is taken once, so the file must not change length
    // while the stream is in use.
    myStreamIn(XFile& file, int64_t offset) : file_(file), position_(offset), size_(file.Size()) {
        if (size_ < 0) failed_ = true;
    }

    // The library asks with 64-bit counts while XFile::Read takes 32-bit ones, hence the pieces.
    // Once failed_ is set, later calls return 0 without touching the file.
    uint64_t read(void* buffer, uint64_t n) override {
        uint64_t done = 0;
        auto* bytes = static_cast<uint8_t*>(buffer);
        while (done < n && !failed_) {
            uint32_t piece = uint32_t(std::min<uint64_t>(n - done, UINT32_MAX));
            bool bad = false;
            uint32_t got = file_.Read(bytes + done, piece, &bad);
            done += got;
            position_ += got;
            // position_ has already moved by got, so a short read that ends exactly at size_ is
            // the end of the file and no failure. With 1000 bytes and a position of 995, asking
            // for 10 and getting 5 reaches 1000 and is fine; getting 3 stops at 998 and counts as
            // failed.
            if (bad || (got < piece && position_ < size_)) failed_ = true;
            if (got < piece) break;
        }
        return done;
    }

    // Skipping reads and discards instead of seeking, so that position_ and the failure check stay
    // in read() alone. A result below n means the file ended or a read failed.
    uint64_t skip(uint64_t n) override {
        uint8_t chunk[kSkipChunk];
        uint64_t done = 0;
        while (done < n) {
            uint64_t piece = std::min<uint64_t>(n - done, kSkipChunk);
            uint64_t got = read(chunk, piece);
            done += got;
            if (got < piece) break;
        }
        return done;
    }

    // What is left of the file, so that a size from a damaged header is refused before the
    // library allocates for it.
    uint64_t available() const override {
        // A position past the end must be caught before the subtraction, whose negative result
        // would turn into a huge unsigned count.
        if (failed_ || position_ > size_) return 0;
        return uint64_t(size_ - position_);
    }

    bool failed() const { return failed_; }

private:
    XFile& file_;
    int64_t position_;
    const int64_t size_;
    bool failed_ = false;
};

// The conversion runs on a local copy because text is const, and the bytes go into a std::string
// before that copy is destroyed. A null result becomes an empty string.
std::string Utf8(const XString& text) {
    XString copy(text);
    const char* bytes = copy.ToUtf8();
    return bytes ? std::string(bytes) : std::string();
}

XString FromUtf8(const std::string& text) { return XString(text.c_str(), true); }

// Only 2 and 3 are told apart; any other version is named ID3v2.4.
const char16_t* VersionName(int32_t version) {
    switch (version) {
        case 2: return u"ID3v2.2";
        case 3: return u"ID3v2.3";
        default: return u"ID3v2.4";
    }
}

// Values of one name are joined by CR, the form ValuesOf splits again on writing: "A" and "B"
// become "A\rB". The CR is added only when some text is already there, so an empty first value
// leaves no CR in front. Names that begin with an underscore are passed over, as Rebuild does with
// the list it is given.
void AddTextFields(const id3parser::fieldMap& map, XFieldList& out) {
    for (const auto& [name, values] : map) {
        if (!name.empty() && name[0] == '_') continue;
        XString value;
        for (const std::string& piece : values) {
            if (!value.IsEmpty()) value += u"\r";
            value += FromUtf8(piece);
        }
        out.AddText(FromUtf8(name).Data(), value.Data());
    }
}

// Builds each picture's key from the prefix, a running number, the type label and, where there is
// one, the description after "<subdesc>". The number rises only for frames that parse: if the
// second of three is damaged, the other two get 1 and 2.
void AddPictureFields(const id3parser::tag& tag, XFieldList& out) {
    int32_t number = 0;
    for (const id3parser::frame& frame : tag.frames) {
        if (frame.id != id3parser::frameId("APIC")) continue;
        uint8_t type = 0;
        const uint8_t* data = nullptr;
        size_t length = 0;
        std::string description;
        try {
            id3parser::parsePicture(frame.body.data(), frame.body.size(), type, data, length);
            description = id3parser::pictureDescription(frame);
        } catch (const id3parser::parseError&) {
            continue;
        }
        XString key(kAlbumArtPrefix);
        key += XString::FromInt(++number);
        XString label = PictureTypeLabel(type);
        key += label.IsEmpty() ? XString(u"_Undefined") : label;
        if (!description.empty()) {
            key += u"<subdesc>";
            key += FromUtf8(description);
        }
        out.AddData(key.Data(), data, length);
    }
}

// Only the first MCDI frame is reported, as its raw bytes.
void AddCdToc(const id3parser::tag& tag, XFieldList& out) {
    for (const id3parser::frame& frame : tag.frames) {
        if (frame.id != id3parser::frameId("MCDI")) continue;
        out.AddData(u"_cdtoc", frame.body.data(), frame.body.size());
        return;
    }
}

// Gives the first match as a pointer into the list, so it is good only as long as the list is left
// unchanged; null when no key matches.
const XField* FindField(const XFieldList& fields, const char16_t* key) {
    for (int64_t i = 0; i < fields.Count(); ++i)
        if (FieldKeysMatch(fields.At(i)->key.Data(), key)) return fields.At(i);
    return nullptr;
}

// The values one field puts under its key in the map.
std::vector<std::string> ValuesOf(const XField& field, const std::string& key, bool yearAsNumber) {
    // The year is reduced to one number and written back in decimal, so no further text or second
    // value survives. Rebuild asks for this only while both date options are off.
    if (yearAsNumber && id3parser::ciEqual(key, "year"))
        return {std::to_string(int32_t(field.value.ToInt64()))};
    // The field's own key decides here, not the mapped name in key. A comment "A\rB" stays one
    // value, while an artist "A\rB" gives two.
    if (!IsMultiValueField(field)) return {Utf8(field.value)};
    XStringList pieces;
    pieces.SplitCR(field.value.Data());
    std::vector<std::string> values;
    for (int64_t i = 0; i < pieces.Count(); ++i) values.push_back(Utf8(*pieces.At(i)));
    return values;
}

// A PNG file has the letters PNG in its bytes 1 to 3; any other data of at least 8 bytes is
// labelled JPEG. Shorter data gets an empty type.
const char* MimeOf(const XByteBuffer& data) {
    if (data.Size() < 8) return "";
    return std::memcmp(data.Data() + 1, "PNG", 3) == 0 ? "image/png" : "image/jpeg";
}

struct PictureKey {
    int32_t type;
    XString description;
};

PictureKey SplitPictureKey(const XField& field) {
    XString label, description;
    SplitAlbumArtKey(field.key.Data(), &label, &description);
    return {PictureTypeFromName(label.Data()), description};
}

// Works in two passes: first every old picture whose type the list names goes, then the listed
// ones are added. Adding during the first pass would let a second front cover in the list remove
// the first. Descriptions play no part in the match, so one listed front cover replaces all old
// ones. A picture field without data removes its type and adds nothing.
void ReplacePictures(const XFieldList& fields, bool deleteMode, id3parser::tag& tag) {
    std::vector<int32_t> types;
    for (int64_t i = 0; i < fields.Count(); ++i)
        if (IsAlbumArtField(*fields.At(i))) types.push_back(SplitPictureKey(*fields.At(i)).type);
    if (!types.empty()) {
        auto named = [&](const id3parser::frame& f) {
            // Frames marked opaque stay whatever the list says; that test stands first so that
            // pictureType is not asked about them.
            return f.id == id3parser::frameId("APIC") && !f.opaque &&
                   std::find(types.begin(), types.end(), int32_t(id3parser::pictureType(f))) != types.end();
        };
        tag.frames.erase(std::remove_if(tag.frames.begin(), tag.frames.end(), named), tag.frames.end());
    }
    if (deleteMode) return;
    for (int64_t i = 0; i < fields.Count(); ++i) {
        const XField& field = *fields.At(i);
        if (!IsAlbumArtField(field) || field.data.Size() == 0) continue;
        PictureKey picture = SplitPictureKey(field);
        id3parser::makePicture(tag.addFrame(0), uint8_t(picture.type), MimeOf(field.data),
                               Utf8(picture.description), field.data.Data(), field.data.Size());
    }
}

// Without a _cdtoc field the old identifier stays. With one, the old frame goes first, and empty
// data ends it there, which is how DeleteField removes the identifier.
void ReplaceCdToc(const XFieldList& fields, id3parser::tag& tag) {
    const XField* toc = FindField(fields, u"_cdtoc");
    if (!toc) return;
    id3parser::removeMCDI(tag);
    if (toc->data.Size() == 0) return;
    id3parser::frame& frame = tag.addFrame(id3parser::frameId("MCDI"));
    frame.body.assign(toc->data.Data(), toc->data.Data() + toc->data.Size());
}

// A rewrite parses the old tag keeping what reading passes over, so that nothing is lost.
class KeepPassedOver final : public id3parser::parseCallback {
public:
    bool keepPassedOver() override { return true; }
};

constexpr const char16_t* kUnparsed = u"its frames could not be read, so it was left as it is";

}  // namespace

bool IsAlbumArtField(const XField& field) { return FieldKeyStartsWith(field.key.Data(), kAlbumArtPrefix); }

int32_t PictureTypeFromName(const char16_t* label) {
    if (!label || !*label || FieldKeysMatch(label, u"Undefined")) return 0;
    return PictureTypeFromLabel(label);
}

bool IsMultiValueField(const XField& field) {
    for (const char16_t* single : {u"LYRICS", u"UNSYNCED LYRICS", u"COMMENT"})
        if (FieldKeysMatch(field.key.Data(), single)) return false;
    return true;
}

// Rebuild uses the returned name both as the map key and in the set of touched names, so the two
// must come from the same call.
XString MapID3v2WriteKey(const XString& key) {
    if (FieldKeysMatch(key.Data(), u"content group description")) return XString(u"style");
    if (FieldKeysMatch(key.Data(), u"ITUNNORM")) return XString(u"COMMENT ITUNNORM");
    return key;
}

TagID3v2::TagID3v2(platform::HANDLE handle) { BorrowTagFile(file, handle); }

TagID3v2::TagID3v2(const char16_t* path) { OpenTagFile(file, path); }

// Options only switch things on; none restores a default, and unknown names are ignored. Of two
// options for the same setting, the later call wins. Version options 0 and 1 are stored, but
// Render tests only for 3.
void TagID3v2::SetOption(const char16_t* name) {
    if (!name) return;
    XString option(name);
    if (option == u"ID3v2EncodeUni") textEncoding = 1;
    if (option == u"ID3v2EncodeUTF8") textEncoding = 2;
    if (option == u"ID3v2WriteV22") versionOption = 0;
    if (option == u"ID3v2WriteV221") versionOption = 1;
    if (option == u"ID3v2WriteV24") versionOption = 3;
    if (option == u"WriteFullDateInYearTag") fullDateInYear = 1;
    if (option == u"WriteStrictYearDate") strictYearDate = 1;
}

XString* TagID3v2::GetName(XString* out) {
    *out = u"ID3v2";
    return out;
}

// A failed read also gives size 0 and so looks like no tag here; ProbeHeader keeps the two apart.
bool TagID3v2::IsPresent() { return GetTagSize() != 0; }

uint32_t TagID3v2::GetTagSize() {
    uint32_t size = 0;
    ProbeHeader(&size);
    return size;
}

TagProbe TagID3v2::ProbeHeader(uint32_t* size) { return ProbeHeaderAt(tagOffset, size); }

TagProbe TagID3v2::ProbeHeaderAt(int64_t offset, uint32_t* size) {
    *size = 0;
    const int64_t fileSize = file.Size();
    if (fileSize < 0) return TagProbe::kReadFailed;
    uint8_t bytes[kId3v2HeaderSize];
    uint64_t got = 0;
    const ReadResult read = file.ReadAt(offset, bytes, kId3v2HeaderSize, &got);
    // Short is the end of a small file; where the size says the header's bytes are there, a failure.
    if (read == ReadResult::kFailed ||
        (read == ReadResult::kShort && fileSize - offset >= int64_t(kId3v2HeaderSize)))
        return TagProbe::kReadFailed;
    ByteReader in(bytes, got);
    Id3v2Header header;
    // This check uses kAnyForBounds where ParseTag uses kKnownForParsing. A tag may thus be
    // present with a known size and still not parse, a case Render refuses instead of writing over
    // it.
    if (!ReadId3v2Header(in, header, Id3v2Versions::kAnyForBounds)) return TagProbe::kAbsent;
    *size = uint32_t(header.TotalSize());
    return TagProbe::kPresent;
}

bool TagID3v2::ParseFromFile(id3parser::tag& tag, XFile& file, int64_t offset) {
    return ParseTag(tag, file, offset, false) == Parsed::kTag;
}

// Checks the header first and hands the file to the library only when that passes. The tag's
// content counts only with kTag: a failed parse clears its frames and sets version 0, while the
// returns before the parse leave it untouched.
TagID3v2::Parsed TagID3v2::ParseTag(id3parser::tag& tag, XFile& file, int64_t offset, bool forRewrite) {
    if (!platform::IsValidHandle(file.handle)) return Parsed::kUnparseable;  // no file, no tag
    if (!file.Seek(offset, platform::FILE_BEGIN)) return Parsed::kReadFailed;
    // Most files have no tag: tell so from the header without the library's exception, whose
    // per-thread state the Windows runtime would keep after an unload.
    uint8_t header[kId3v2HeaderSize];
    myStreamIn probe(file, offset);
    const uint64_t got = probe.read(header, kId3v2HeaderSize);
    if (probe.failed()) return Parsed::kReadFailed;
    ByteReader headerBytes(header, size_t(got));
    Id3v2Header parsedHeader;
    if (!ReadId3v2Header(headerBytes, parsedHeader, Id3v2Versions::kKnownForParsing)) return Parsed::kUnparseable;
    // The header probe has moved the file forward, and the new stream starts counting at offset,
    // so the file must be moved back to match.
    if (!file.Seek(offset, platform::FILE_BEGIN)) return Parsed::kReadFailed;
    myStreamIn in(file, offset);
    id3parser::parseCallback wantAll;
    KeepPassedOver keepAll;
    try {
        // Both choices are lvalues, so the conditional gives a reference to the base class without
        // copying, and the override in KeepPassedOver is still reached.
        id3parser::parse(tag, in, forRewrite ? keepAll : wantAll);
        // A parse can end without an exception although the stream failed; such a partial tag
        // falls through to the reset below.
        if (!in.failed()) return Parsed::kTag;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    tag.clearFrames();
    tag.version = 0;
    return in.failed() ? Parsed::kReadFailed : Parsed::kUnparseable;
}

// Each tag is parsed into its own list and then merged, the leading one first, so its values win.
// When a later tag's read fails, the result is false but out still holds what was merged before.
bool TagID3v2::Read(XFieldList* out, bool addTagVersion) {
    out->Clear();
    if (!platform::IsValidHandle(file.handle)) return true;  // no file, no tag
    std::vector<int64_t> starts{tagOffset};
    // An appended tag (a v2.4 tag with a footer at the end) is read as the leading one is, and
    // adds the fields that one lacks.
    std::vector<TrailingBlock> appended;
    if (!FindAppendedTags(&appended)) return false;
    for (const TrailingBlock& block : appended) starts.push_back(block.start);
    for (int64_t start : starts) {
        id3parser::tag tag;
        // A tag that does not parse reads as none; a device that fails is an error.
        const Parsed parsed = ParseTag(tag, file, start, false);
        if (parsed == Parsed::kReadFailed) return false;
        if (parsed != Parsed::kTag) continue;
        id3parser::fieldMap map;
        id3parser::framesToFields(tag, map);
        XFieldList fields;
        if (addTagVersion) fields.AddText(u"TagVersion", VersionName(tag.version));
        AddTextFields(map, fields);
        AddPictureFields(tag, fields);
        AddCdToc(tag, fields);
        out->Merge(fields, false);
    }
    return true;
}

// Adds up sizes from header to header: tags of 4096 and 1024 bytes from offset 0 move *end to
// 4096, then 5120, where the next probe finds none. A first header that claims too much still
// returns true, since no read failed; callers that cut must look at *sound.
bool TagID3v2::FindLeadingEnd(int64_t* end, bool* sound) {
    const int64_t fileSize = file.Size();
    if (fileSize < 0) return false;
    // Some taggers put a second tag right behind the first: the row of tags ends after the last.
    *end = tagOffset;
    *sound = true;
    for (int n = 0; n < kMaxLeadingTags; ++n) {
        uint32_t size = 0;
        const TagProbe found = ProbeHeaderAt(*end, &size);
        if (found == TagProbe::kReadFailed) return false;
        if (found == TagProbe::kAbsent) return true;
        if (size > fileSize - *end) {
            *sound = *end != tagOffset;  // a first header not to trust; a later one ends the row
            return true;
        }
        *end += size;
    }
    return true;
}

TagProbe TagID3v2::ProbeAppended() {
    std::vector<TrailingBlock> appended;
    if (!FindAppendedTags(&appended)) return TagProbe::kReadFailed;
    return appended.empty() ? TagProbe::kAbsent : TagProbe::kPresent;
}

bool TagID3v2::FindAppendedTags(std::vector<TrailingBlock>* out) {
    out->clear();
    int64_t leadingEnd = 0;
    bool sound = true;
    const int64_t size = file.Size();
    if (size < 0 || !FindLeadingEnd(&leadingEnd, &sound)) return false;
    // The blocks are walked in reverse to give ascending order. With leading tags ending at 4096,
    // a block that starts at 0 is left out and one that starts at 900000 is kept.
    const TrailingTags trailing = TrailingTagsOf(file, size);
    if (trailing.readFailed) return false;
    // From the front; one that reaches into the leading tags is the leading tag itself.
    for (auto block = trailing.blocks.rbegin(); block != trailing.blocks.rend(); ++block)
        if (block->kind == TrailingBlock::Kind::kAppendedId3v2 && block->start >= leadingEnd) out->push_back(*block);
    return true;
}

// Builds the whole tag in memory and leaves the file alone. An oldSize of 0 skips parsing and
// starts a new tag, the only case in which versionOption counts; a parsed tag keeps its own
// version at this point. *empty is set only once Rebuild has succeeded.
bool TagID3v2::Render(const XFieldList& fields, bool deleteMode, uint32_t oldSize, bool* empty,
                      id3parser::streamOutBuffer& out) {
    id3parser::tag tag;
    const Parsed parsed = oldSize == 0 ? Parsed::kUnparseable : ParseTag(tag, file, tagOffset, true);
    // The old frames are not known: rebuilding from the list alone would drop them.
    if (parsed == Parsed::kReadFailed) return false;
    if (parsed == Parsed::kUnparseable && oldSize != 0) return Refuse(kUnparsed);
    if (parsed != Parsed::kTag) tag.version = versionOption == 3 ? 4 : 3;
    // Must come before Rebuild, while the frames are still as they were parsed.
    if (tag.version == 2) NoteFramesWithoutV23Form(tag);
    try {
        Rebuild(fields, deleteMode, tag);
        *empty = tag.frames.empty();
        // An alignment of zero or less becomes 1; a negative one would otherwise turn into a huge
        // unsigned number.
        id3parser::write(tag, out, oldSize, uint32_t(maxPadding), uint64_t(std::max(sizeAlign, 1)));
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Turns the old frames into a field map, applies the list to it and turns the map back into
// frames. Pictures and the CD identifier are changed directly on the frames afterwards, and
// movePicturesLast comes at the end because both of those steps can add frames.
void TagID3v2::Rebuild(const XFieldList& fields, bool deleteMode, id3parser::tag& tag) {
    id3parser::fieldMap map;
    id3parser::framesToFields(tag, map);
    const bool yearAsNumber = !fullDateInYear && !strictYearDate;
    id3parser::fieldNames named;
    for (int64_t i = 0; i < fields.Count(); ++i) {
        const XField& field = *fields.At(i);
        if (FieldKeyStartsWith(field.key.Data(), u"_")) continue;
        std::string key = Utf8(MapID3v2WriteKey(field.key));
        // Deleted names are recorded as well as changed ones, so fieldsToFrames learns of every
        // text field the list touched.
        named.insert(key);
        // An empty value deletes the field outside delete mode too.
        if (deleteMode || field.value.IsEmpty())
            id3parser::eraseField(map, key);
        else
            id3parser::fieldValues(map, key) = ValuesOf(field, key, yearAsNumber);
    }
    id3parser::writeOptions options;
    // Settings 0, 1 and 2 become 0, 1 and 3: ID3v2 numbers UTF-8 as 3 and uses 2 for UTF-16
    // without a BOM.
    options.textEncoding = textEncoding == 2 ? 3 : uint8_t(textEncoding == 1);
    options.yearAsIs = strictYearDate ? 0 : 1;
    id3parser::fieldsToFrames(tag, map, options, named);
    ReplacePictures(fields, deleteMode, tag);
    ReplaceCdToc(fields, tag);
    id3parser::movePicturesLast(tag);
}

// Each tag is written back as soon as it is rebuilt, so a failure further forward returns false
// with the tags behind it already changed.
bool TagID3v2::DeleteFromAppendedTags(const XFieldList& names) {
    std::vector<TrailingBlock> appended;
    if (!FindAppendedTags(&appended)) return false;
    // From the back, so that each range is where it was found.
    for (auto block = appended.rbegin(); block != appended.rend(); ++block) {
        id3parser::tag tag;
        const Parsed parsed = ParseTag(tag, file, block->start, true);
        if (parsed == Parsed::kReadFailed) return false;
        if (parsed != Parsed::kTag) continue;  // not rebuilt over: left as it is
        id3parser::streamOutBuffer out;
        try {
            const size_t before = tag.frames.size();
            Rebuild(names, true, tag);
            if (tag.frames.size() == before) continue;  // deleting only takes frames away
            id3parser::write(tag, out, 0, 0, 1);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            return false;
        }
        // Still an appended tag: no padding, the footer flag, and a footer that repeats the header.
        std::vector<uint8_t>& bytes = out.data;
        // Byte 5 of the header holds the flags, and the bit is set before the footer takes its
        // bytes from there. The size field needs no change, as ID3v2 counts neither header nor
        // footer in it.
        bytes[5] |= kId3v2FooterFlag;
        bytes.insert(bytes.end(), kId3v2FooterMagic, kId3v2FooterMagic + 3);
        bytes.insert(bytes.end(), bytes.begin() + 3, bytes.begin() + kId3v2HeaderSize);
        if (!ReplaceRange(file, block->start, block->end, bytes.data(), bytes.size())) return false;
    }
    return true;
}

void TagID3v2::NoteFramesWithoutV23Form(const id3parser::tag& tag) {
    for (const id3parser::frame& frame : tag.frames) {
        if (frame.id != 0) continue;
        // The three letters are packed with the first one highest, and each cast keeps the low
        // byte: 0x544350 gives "TCP".
        const char id[4] = {char(frame.v22Id >> 16), char(frame.v22Id >> 8), char(frame.v22Id), 0};
        XString line = u"The ID3v2.2 frame ";
        line += XString(id, false);
        line += u" has no ID3v2.3 form and was left out.";
        Note(line);
    }
}

// Everything that can be refused is settled before ReplaceRange, so a failure up to there leaves
// the file as it was. Only the tag at tagOffset is replaced. If the list empties an existing tag,
// the rendered result still takes its place; RemoveTag is what cuts the tag out.
bool TagID3v2::Write(const XFieldList* fields, bool deleteMode) {
    ClearNotes();
    if (!fields) return false;
    uint32_t oldSize = 0;
    if (ProbeHeader(&oldSize) == TagProbe::kReadFailed) return false;
    const int64_t fileSize = file.Size();
    if (fileSize < 0 || oldSize > fileSize - tagOffset) return false;  // a damaged header: the audio is not ours to cut
    id3parser::streamOutBuffer rendered;
    bool empty = false;
    if (!Render(*fields, deleteMode, oldSize, &empty, rendered)) return false;
    if (oldSize == 0 && empty) return true;  // nothing to store: no tag is created
    return ReplaceRange(file, tagOffset, tagOffset + oldSize, rendered.data.data(), rendered.data.size());
}

// All ranges are found before the first cut, and an unsound first header stops the call with
// nothing removed. The leading tags go last and in one piece, since cutting them earlier would
// shift the appended ranges. A file without tags counts as success.
bool TagID3v2::RemoveTag() {
    ClearNotes();
    if (!platform::IsValidHandle(file.handle)) return false;
    int64_t end = tagOffset;
    bool sound = true;
    std::vector<TrailingBlock> appended;
    if (!FindLeadingEnd(&end, &sound) || !sound || !FindAppendedTags(&appended)) return false;
    // From the back, so that each range is where it was found.
    for (auto block = appended.rbegin(); block != appended.rend(); ++block)
        if (!ReplaceRange(file, block->start, block->end, nullptr, 0)) return false;
    return end == tagOffset || ReplaceRange(file, tagOffset, end, nullptr, 0);
}

bool TagID3v2::DeleteField(const char16_t* name) {
    XFieldList single;
    single.AddText(name ? name : u"", u"");
    // Write returns true when there is no leading tag and nothing to store, so a file with only an
    // appended tag still gets to the second step. If Write fails, the appended tags are not
    // touched.
    return Write(&single, true) && DeleteFromAppendedTags(single);
}
