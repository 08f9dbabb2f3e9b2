// libFuzzer target: a file ending in any bytes read for its ID3v1 block; the fields read are
// written into an untagged file and read again. The first pass keeps every field but may cut a
// value whose line ends, written as "; ", no longer fit its slot; from then on a write and a read
// must give back exactly what they were given, as one 128-byte block behind the audio.
#include <cstdint>
#include <string>

#include "tags/tag_id3v1.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Dump;
using fuzzsupport::Fail;
using fuzzsupport::ScratchFile;

namespace {

// Stands for the audio in front of a tag: no byte of it can be taken for a tag's.
const std::string kAudio(300, '\x55');

void WriteAndRead(const ScratchFile& scratch, const XFieldList& fields, XFieldList& back) {
    scratch.Write(kAudio);
    {
        TagID3v1 tag(scratch.Wide());
        if (!tag.Write(&fields, false)) Fail("the fields could not be written");
    }
    if (scratch.Read().size() != kAudio.size() + kId3v1BlockSize) Fail("the block is not 128 bytes behind the audio");
    TagID3v1 tag(scratch.Wide());
    if (!tag.Read(&back, false)) Fail("the written file did not read");
}

std::u16string Keys(const XFieldList& list) {
    return fuzzsupport::Lines(list, [](const XField& f) { return std::u16string(f.key.Data()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch("fuzz_id3v1");
    scratch.Write(kAudio + std::string(reinterpret_cast<const char*>(data), size));
    XFieldList read;
    {
        TagID3v1 tag(scratch.Wide());
        if (!tag.Read(&read, false)) Fail("a readable file did not read");
    }
    if (read.Count() == 0) return 0;

    XFieldList once, twice;
    WriteAndRead(scratch, read, once);
    if (Keys(once) != Keys(read)) Fail("fields lost or added");
    WriteAndRead(scratch, once, twice);
    if (Dump(twice) != Dump(once)) Fail("fields read back differ");
    return 0;
}
