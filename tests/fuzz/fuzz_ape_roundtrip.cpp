// libFuzzer target: a file ending in any bytes read for its APE tag (and an ID3v1 block behind it);
// the fields read are written into an untagged file in the same APE version and read again. The
// first pass gives them their written form (album-art names, the first of each name, no empty
// value); from then on a write and a read must give back exactly what they were given.
#include <cstdint>
#include <string>

#include "tags/tag_apev2.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;
using fuzzsupport::ScratchFile;

namespace {

// Stands for the audio in front of a tag: no byte of it can be taken for a tag's.
const std::string kAudio(300, '\x55');

// Writes the fields as the only tag of an untagged file and reads them back.
void WriteAndRead(const ScratchFile& scratch, const XFieldList& fields, int32_t version, XFieldList& back) {
    scratch.Write(kAudio);
    {
        TagAPEv2 tag(scratch.Wide());
        if (version == 1000) tag.SetOption(u"APEWriteAPE1Tag");
        if (!tag.Write(&fields, false)) Fail("the fields could not be written");
    }
    TagAPEv2 tag(scratch.Wide());
    if (!tag.ReadTag(&back, false, true)) Fail("the written tag does not read");
    if (back.Count() != 0 && tag.apeVersion != version) Fail("the version changed");
}

// The reader takes a NUL that ends an item as its terminator (writers of APEv1 habits put one
// there), so an empty last value of an APEv2 multi-value item is not kept, and a field left with
// no value is not written: fields compare without the line ends that end their values, and
// those left empty are passed over.
std::u16string Kept(const XFieldList& list) {
    XFieldList kept;
    for (int64_t i = 0; i < list.Count(); ++i) {
        const XField& f = *list.At(i);
        std::u16string value = f.value.Data();
        while (!value.empty() && value.back() == u'\r') value.pop_back();
        if (f.data.Size() != 0) {
            kept.AddData(f.key.Data(), f.data.Data(), f.data.Size());
        } else if (!value.empty()) {
            kept.AddText(f.key.Data(), value.c_str());
        }
    }
    return fuzzsupport::Dump(kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch("fuzz_ape");
    scratch.Write(kAudio + std::string(reinterpret_cast<const char*>(data), size));
    XFieldList read;
    int32_t version = 0;
    {
        TagAPEv2 tag(scratch.Wide());
        if (!tag.ReadTag(&read, false, true)) return 0;  // a tag whose bounds do not hold
        version = tag.apeVersion;
    }
    if (read.Count() == 0) return 0;

    XFieldList once, twice;
    WriteAndRead(scratch, read, version, once);
    if (once.Count() == 0) return 0;  // only empty values: no tag is written for them
    WriteAndRead(scratch, once, version, twice);
    if (Kept(twice) != Kept(once)) Fail("fields read back differ");
    return 0;
}
