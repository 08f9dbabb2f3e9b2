// libFuzzer target: the registry store reader over any file bytes; a store read without a problem
// is written out and read again, and must come back key for key and value for value.
#include <cstdint>
#include <string_view>

#include "platform/registry_store.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;
namespace store = platform::registry_store;

namespace {

bool SameStore(const store::Store& a, const store::Store& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (size_t k = 0; k < a.keys.size(); ++k) {
        const store::Key& x = a.keys[k];
        const store::Key& y = b.keys[k];
        if (x.path != y.path || x.values.size() != y.values.size()) return false;
        for (size_t v = 0; v < x.values.size(); ++v) {
            const store::Value& p = x.values[v];
            const store::Value& q = y.values[v];
            if (p.name != q.name || p.type != q.type || p.data != q.data) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const store::Store read = store::ParseStore(std::string_view(reinterpret_cast<const char*>(data), size));
    // A store with a problem is never written back, so it has nothing to hold to.
    if (!read.problem.empty()) return 0;
    const std::string text = store::FormatStore(read);
    const store::Store back = store::ParseStore(text);
    if (!back.problem.empty()) Fail(("a written store does not read: " + back.problem).c_str());
    if (!SameStore(read, back)) Fail("a written store reads back different");
    if (store::FormatStore(back) != text) Fail("the written store is not stable");
    return 0;
}
