// Shared by the fuzz targets: failing loudly, a scratch file on a memory file system, field-list dumps.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/xfieldlist.h"

namespace fuzzsupport {

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check broken: %s\n", what);
    std::abort();
}

// One file per process, rewritten for every input: on /dev/shm where there is one, so that the
// file calls cost no disk.
class ScratchFile {
public:
    explicit ScratchFile(const char* stem) {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string name = std::string(dir) + "/" + stem + "_XXXXXX";
        const int fd = mkstemp(name.data());
        if (fd < 0) Fail("no scratch file");
        close(fd);
        path = name;
        wide.assign(path.begin(), path.end());
    }
    ~ScratchFile() { unlink(path.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    void Write(const void* bytes, size_t size) const {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || (size && std::fwrite(bytes, 1, size, f) != size) || std::fclose(f) != 0) Fail("scratch write");
    }
    void Write(const std::string& bytes) const { Write(bytes.data(), bytes.size()); }
    std::string Read() const {
        std::string out;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) Fail("scratch read");
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) out.append(chunk, n);
        std::fclose(f);
        return out;
    }
    const char16_t* Wide() const { return wide.c_str(); }

private:
    std::string path;
    std::u16string wide;
};

// One line per field of what part takes from it, for comparing two lists.
template <class Part>
std::u16string Lines(const XFieldList& list, Part part) {
    std::u16string out;
    for (int64_t i = 0; i < list.Count(); ++i) out += part(*list.At(i)) + u'\n';
    return out;
}

// Every field's key, value and bytes, in order.
inline std::u16string Dump(const XFieldList& list) {
    return Lines(list, [](const XField& f) {
        std::u16string line = std::u16string(f.key.Data()) + u'=' + f.value.Data() + u'|';
        for (uint64_t b = 0; b < f.data.Size(); ++b) line += char16_t(f.data.Data()[b]);
        return line;
    });
}

}  // namespace fuzzsupport
