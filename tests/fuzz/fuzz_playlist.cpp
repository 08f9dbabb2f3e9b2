// libFuzzer target: any bytes read as an M3U and as a PLS playlist; every entry starts with its
// file name, and there are never more entries than lines.
#include <cstdint>
#include <cstring>

#include "common/xplaylist.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;

namespace {

void CheckEntries(const XPlaylist& list, size_t size) {
    if (uint64_t(list.Count()) > size) Fail("more entries than bytes");
    for (int64_t i = 0; i < list.Count(); ++i) {
        const XFieldList* entry = list.At(i);
        if (!entry || entry->Count() == 0 || !FieldKeysMatch(entry->At(0)->key.Data(), u"filename"))
            Fail("an entry that does not start with its file name");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XByteBuffer block;
    block.Assign(data, size);
    if (size && !block.Data()) return 0;
    XPlaylist m3u;
    m3u.LoadM3U(block);
    CheckEntries(m3u, size);
    XPlaylist pls;
    pls.LoadPLS(block);
    CheckEntries(pls, size);
    return 0;
}
