// libFuzzer target: option strings from any UTF-16 text; the printed form of entries it can hold
// must parse back to the same names and values, and print the same again.
#include <cstdint>
#include <string>

#include "common/xoptions.h"
#include "tests/fuzz/fuzz_support.h"

using fuzzsupport::Fail;

namespace {

bool SameEntries(const XOptions& a, const XOptions& b) {
    if (a.names.Count() != b.names.Count() || a.values.Count() != b.values.Count()) return false;
    for (int64_t i = 0; i < a.names.Count(); ++i) {
        if (std::u16string(a.names.At(i)->Data()) != b.names.At(i)->Data()) return false;
        if (std::u16string(a.values.At(i)->Data()) != b.values.At(i)->Data()) return false;
    }
    return true;
}

// The printed form has no escapes: a value with a double quote, or a name that begins with a
// third minus sign, does not come back.
bool Printable(const XOptions& options) {
    for (int64_t i = 0; i < options.names.Count(); ++i) {
        if (options.names.At(i)->GetAt(1) == u'-') return false;
        if (std::u16string(options.values.At(i)->Data()).find(u'"') != std::u16string::npos) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::u16string text;
    for (size_t i = 0; i + 1 < size; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
    XOptions first;
    first.Parse(text.c_str());
    XString dither;
    first.GetDither(dither);
    const XString printed = first.ToString();
    if (!Printable(first)) return 0;
    XOptions second;
    second.Parse(printed.Data());
    if (!SameEntries(first, second)) Fail("printed options parse back different");
    if (std::u16string(second.ToString().Data()) != printed.Data()) Fail("printed options are not stable");
    return 0;
}
