// libFuzzer target: a host blob read into a field list, written out and read again; what was read
// must come back unchanged, and the second blob must equal the first.
#include <cstdint>
#include <cstring>

#include "common/xfieldlist.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Dump;
using fuzzsupport::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XFieldList first;
    first.Deserialize(data, int64_t(size));
    XByteBuffer blob;
    first.Serialize(&blob);
    if (first.Count() != 0 && blob.Length() == 0) return 0;  // an allocation that failed

    XFieldList second;
    second.Deserialize(blob.Data(), int64_t(blob.Length()));
    if (Dump(second) != Dump(first)) Fail("fields read back differ");
    XByteBuffer again;
    second.Serialize(&again);
    if (again.Length() != blob.Length() || std::memcmp(again.Data(), blob.Data(), blob.Length()) != 0)
        Fail("the blob is not stable");
    return 0;
}
