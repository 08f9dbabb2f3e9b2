// ID3v1 and ID3v1.1 blocks read into fields and written back in place, and the ID3v1 genre table.
#include "tags/tag_id3v1.h"

#include <cstring>

#include "common/byte_reader.h"
#include "platform/file_io.h"
#include "tags/file_rewrite.h"

// The position in the table is the genre byte stored in the file: byte 17 is "Rock". Moving an
// entry would change the meaning of existing tags.
const char ID3v1Genres[kId3v1GenreCount][kId3v1GenreWidth] = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop",
    "Jazz", "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap",
    "Reggae", "Rock", "Techno", "Industrial", "Alternative", "Ska", "Death Metal", "Pranks",
    "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance",
    "Classical", "Instrumental", "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise",
    "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative", "Instrumental Pop", "Instrumental Rock",
    "Ethnic", "Gothic", "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream",
    "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle",
    "Native American", "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi",
    "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival",
    "Celtic", "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock",
    "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    "Duet", "Punk Rock", "Drum Solo", "Acapella", "Euro-House", "Dance Hall", "Undefined", "[No Genre]",
};

namespace {

// Offsets in the block.
constexpr uint32_t kTitle = 3, kArtist = 33, kAlbum = 63, kYear = 93, kComment = 97;
// The marker and track bytes overlay the end of the 30-byte comment slot, which covers bytes 97 to
// 126. A comment cut to 28 bytes ends at byte 124 and leaves both free.
constexpr uint32_t kTrackMarker = 125, kTrack = 126, kGenre = 127;
constexpr uint32_t kTextWidth = 30, kYearWidth = 4, kShortCommentWidth = 28;
constexpr uint8_t kNoGenre = 255;
constexpr int32_t kNoGenreEntry = 127;  // "[No Genre]" is stored as no genre at all

// Where the block starts within the probe.
constexpr uint32_t kBlockInProbe = kTrailerProbeSize - kId3v1BlockSize;

// A text slot ends at its first NUL or at its width.
void AddFixedField(const char16_t* name, ByteReader slot, XFieldList* list) {
    // One byte longer than the widest slot and zeroed, so a slot filled to all 30 bytes is still
    // terminated.
    char text[kTextWidth + 1] = {};
    for (uint32_t i = 0; i < kTextWidth && slot.Remaining() > 0; ++i) {
        text[i] = char(slot.U8());
        if (text[i] == 0) break;
    }
    XString value(text, false);
    ConvertMultiValueSeparator(name, value, true);
    value.TrimRight();
    value.TrimLeft();
    // A slot that is empty after trimming gives no field at all, not an empty one.
    if (!value.IsEmpty()) list->AddText(name, value.Data());
}

// Copies the field's ANSI text into the slot, cut at width bytes; the rest of the slot stays zero.
void CopyFixedField(uint8_t* slot, XField* field, uint32_t width, bool* written) {
    // Leaves written untouched for a missing or empty field, which lets Write tell whether the
    // block holds anything worth storing.
    if (!field || field->value.IsEmpty()) return;
    XString value(field->value);
    ConvertMultiValueSeparator(field->key.Data(), value, false);
    const char* ansi = value.ToAnsi();
    // Text that fills the slot gets no terminator; AddFixedField stops at the width when it reads
    // such a slot back.
    for (uint32_t i = 0; i < width && ansi[i] != 0; ++i) slot[i] = uint8_t(ansi[i]);
    *written = true;
}

// The genre byte of a name (its first value only), kNoGenre when the table lacks it.
uint8_t GenreByte(const XString& value) {
    XString first(value);
    int32_t cr = first.Find(u'\r', 1);
    if (cr > 0) first = first.Left(cr - 1);
    for (int32_t i = 0; i < kId3v1GenreCount; ++i) {
        XString name(ID3v1Genres[i], false);
        // Entry 127 matches by name but is still stored as 255, the same byte an unknown name
        // gets.
        if (FieldKeysMatch(name.Data(), first.Data())) return i == kNoGenreEntry ? kNoGenre : uint8_t(i);
    }
    return kNoGenre;
}

}  // namespace

// Keeps "too short" apart from "failed" because callers treat them differently: a 130-byte file
// cannot hold a probe, yet Write may still append a block to it, while a failed read stops Write.
TrailerRead ReadTrailerProbe(XFile& file, uint8_t (&probe)[kTrailerProbeSize]) {
    const int64_t size = file.Size();
    if (size < 0) return TrailerRead::kFailed;
    if (size < int64_t(kTrailerProbeSize)) return TrailerRead::kTooShort;
    // The size said the bytes are there: a short read is a failed one.
    if (file.ReadAt(size - int64_t(kTrailerProbeSize), probe, kTrailerProbeSize) != ReadResult::kRead)
        return TrailerRead::kFailed;
    return TrailerRead::kRead;
}

// Turns "A; B" into "A\rB" on reading and back again on writing, for multi-value keys only; other
// text keeps its characters as they are.
void ConvertMultiValueSeparator(const char16_t* name, XString& text, bool reading) {
    if (!IsMultiValueKey(name)) return;
    if (reading)
        text.Replace(u"; ", u"\r");
    else
        text.Replace(u"\r", u"; ");
}

TagID3v1::TagID3v1(platform::HANDLE handle) { BorrowTagFile(file, handle); }

TagID3v1::TagID3v1(const char16_t* path) { OpenTagFile(file, path); }

// The option can only be switched on here. It makes Write ignore the track number, which leaves
// the comment its full 30 bytes.
void TagID3v1::SetOption(const char16_t* name) {
    if (name && XString(name) == u"ID3v1Write10") writeV10 = 1;
}

XString* TagID3v1::GetName(XString* out) {
    *out = u"ID3v1";
    return out;
}

// The common reader behind Read, Probe, Write and DeleteField. It clears the list first, so a
// failed or absent tag leaves it empty. A file too short for the probe counts as absent, with
// tooShort set for Read, which reports it as a failure.
TagProbe TagID3v1::Load(XFieldList* out, bool addTagVersion, bool* tooShort) {
    out->Clear();
    *tooShort = false;
    uint8_t probe[kTrailerProbeSize];
    switch (ReadTrailerProbe(file, probe)) {
        case TrailerRead::kFailed: return TagProbe::kReadFailed;
        case TrailerRead::kTooShort: *tooShort = true; return TagProbe::kAbsent;
        case TrailerRead::kRead: break;
    }
    if (!HasId3v1(probe)) return TagProbe::kAbsent;
    ByteReader block(probe + kBlockInProbe, kId3v1BlockSize);
    block.Skip(kTitle);  // "TAG"
    // Each Sub call takes the next slot, so the order of these calls is the layout of the block: 3
    // + 30 + 30 + 30 + 4 + 30 = 127, which leaves the genre byte for the U8 below.
    AddFixedField(u"Title", block.Sub(kTextWidth), out);
    AddFixedField(u"Artist", block.Sub(kTextWidth), out);
    AddFixedField(u"Album", block.Sub(kTextWidth), out);
    AddFixedField(u"Year", block.Sub(kYearWidth), out);
    // An ID3v1.1 comment ends at its zero byte 125; a track number follows it.
    const ByteReader comment = block.Sub(kTextWidth);
    // A second reader over the comment slot, moved on 28 bytes to stand at the marker and track
    // bytes.
    ByteReader trackBytes = comment;
    trackBytes.Skip(kShortCommentWidth);
    AddFixedField(u"Comment", comment, out);
    const uint8_t genre = block.U8();
    // Also keeps the table index in range: 127 and every higher byte give no Genre field.
    if (genre < kNoGenreEntry) {
        const auto* name = reinterpret_cast<const uint8_t*>(ID3v1Genres[genre]);
        AddFixedField(u"Genre", ByteReader(name, kId3v1GenreWidth), out);
    }
    const uint8_t marker = trackBytes.U8(), track = trackBytes.U8();
    // Bytes 0 and 7 mean track 7. Bytes 0 and 0 are just the padding of a short comment, so no
    // track is reported.
    const bool v11 = marker == 0 && track != 0;
    if (v11) out->AddText(u"Track", XString::FromInt(track).Data());
    // A block without a single usable field stays an empty list, even though it is reported as
    // present.
    if (addTagVersion && out->Count() > 0) out->AddText(u"TagVersion", v11 ? u"ID3v1.1" : u"ID3v1.0");
    return TagProbe::kPresent;
}

// A file that is long enough but has no block is a success with an empty list.
bool TagID3v1::Read(XFieldList* out, bool addTagVersion) {
    bool tooShort = false;
    return Load(out, addTagVersion, &tooShort) != TagProbe::kReadFailed && !tooShort;
}

TagProbe TagID3v1::Probe() {
    XFieldList scratch;
    bool tooShort = false;
    return Load(&scratch, false, &tooShort);
}

// A failed read gives false here as well; Probe keeps the two cases apart.
bool TagID3v1::IsPresent() { return Probe() == TagProbe::kPresent; }

// Builds a whole new block from the merged list rather than patching the old one. The old tag is
// loaded even without merge, because its presence decides where the block goes. fields must not be
// null.
bool TagID3v1::Write(const XFieldList* fields, bool merge) {
    ClearNotes();
    if (!platform::IsValidHandle(file.handle)) return false;
    XFieldList old;
    bool tooShort = false;
    const TagProbe found = Load(&old, false, &tooShort);
    if (found == TagProbe::kReadFailed) return false;  // the old values are not known
    if (!merge) old.Clear();
    old.Merge(*fields, true);

    uint8_t block[kId3v1BlockSize] = {};
    std::memcpy(block, "TAG", 3);
    // The zeroed block would otherwise say genre 0, which is "Blues".
    block[kGenre] = kNoGenre;
    bool written = false;
    XField* track = writeV10 ? nullptr : old.Find(u"TRACK");
    // A missing track and a track of 0 are the same from here on: no track is stored and the
    // comment may use all 30 bytes.
    const int32_t number = track ? int32_t(track->value.ToInt64()) : 0;
    CopyFixedField(block + kTitle, old.Find(u"TITLE"), kTextWidth, &written);
    CopyFixedField(block + kArtist, old.Find(u"ARTIST"), kTextWidth, &written);
    CopyFixedField(block + kAlbum, old.Find(u"ALBUM"), kTextWidth, &written);
    CopyFixedField(block + kYear, old.Find(u"YEAR"), kYearWidth, &written);
    CopyFixedField(block + kComment, old.Find(u"COMMENT"), number != 0 ? kShortCommentWidth : kTextWidth, &written);
    if (number != 0) {
        block[kTrackMarker] = 0;
        block[kTrack] = uint8_t(number);
        written = true;
    }
    if (XField* genre = old.Find(u"GENRE")) block[kGenre] = GenreByte(genre->value);
    // A genre the table lacks does not count as content, so a list holding nothing else leads to
    // no block.
    if (block[kGenre] != kNoGenre) written = true;

    // The old block is overwritten where it stands (or cut when nothing is left to store).
    const int64_t size = file.Size();
    if (size < 0) return false;
    const bool present = found == TagProbe::kPresent;
    // With a block present in a 5000-byte file the range is 4872 to 5000 and gets replaced; with
    // none it is empty at the end of the file, so the block is appended.
    const int64_t from = present ? size - kId3v1BlockSize : size;
    // With nothing to store, a file without a block is left untouched and that counts as success.
    if (!written) return !present || Cut();
    return ReplaceRange(file, from, size, block, kId3v1BlockSize);
}

bool TagID3v1::RemoveTag() {
    ClearNotes();
    if (!platform::IsValidHandle(file.handle)) return false;
    const TagProbe found = Probe();
    // A tag that is already absent counts as removed; only a failed read gives false.
    if (found != TagProbe::kPresent) return found == TagProbe::kAbsent;
    return Cut();
}

// Takes the last 128 bytes without checking them, so callers must first have found the block
// present.
bool TagID3v1::Cut() {
    const int64_t size = file.Size();
    if (size < 0) return false;
    // A Lyrics3v2 block is found only through the ID3v1 block behind it: it goes with it, or it
    // would be left for audio.
    const TrailingTags trailing = TrailingTagsOf(file, size);
    // After a failed search a Lyrics3v2 block may have gone unseen, so nothing is cut.
    if (trailing.readFailed) return false;
    int64_t from = size - kId3v1BlockSize;
    // The list runs from the back, so its front is the block next to the ID3v1 one. With size 5000
    // and lyrics from 4500 to 4872, the cut starts at 4500. An appended ID3v2 tag in that place is
    // kept.
    if (!trailing.blocks.empty() && trailing.blocks.front().kind == TrailingBlock::Kind::kLyrics3v2)
        from = trailing.blocks.front().start;
    return ReplaceRange(file, from, size, nullptr, 0);
}

bool TagID3v1::DeleteField(const char16_t* name) {
    ClearNotes();
    if (!platform::IsValidHandle(file.handle)) return false;
    XFieldList list;
    bool tooShort = false;
    const TagProbe found = Load(&list, false, &tooShort);
    if (found == TagProbe::kReadFailed) return false;
    // A field the tag does not hold is a success, and the file is not written.
    if (!list.RemoveField(name)) return true;
    // Merging would load the old tag again and bring the removed field back. If that was the last
    // field, Write finds nothing to store and cuts the block.
    return Write(&list, false);
}
