// libFuzzer target: an input written to a file, opened with every flag, decoded to the end with a
// seek part-way, then fed to a decoder in feed mode; nothing may crash, hang or leak.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "codec/decoder.h"
#include "codec/module_lifetime.h"

namespace {

std::string g_path;

// Decodes until the end or an error, with at most this many blocks, so a stuck stream shows as a
// time-out of its own instead of an endless loop.
constexpr int kMaxBlocks = 20000;

void DecodeAll(clDecoder& decoder, uint64_t seekTo) {
    for (int i = 0; i < kMaxBlocks; ++i) {
        if (i == 2) decoder.SetPosition(seekTo);
        DecodeBlockData block{};
        if (!decoder.DecodeBlock(&block) || block.finished) return;
    }
    std::fprintf(stderr, "decoding never finished\n");
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ModuleLoad();
    char name[] = "/tmp/fuzz_decoder_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) std::abort();
    close(fd);
    g_path = name;
    std::atexit([] { unlink(g_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) std::abort();
    const std::u16string path(g_path.begin(), g_path.end());
    const uint64_t seekTo = size ? data[size - 1] * 1151u : 0;

    clDecoder decoder(nullptr);
    OpenParams open{};
    open.path = path.c_str();
    open.flags = OPEN_DECODE | OPEN_AUDIOINFO | OPEN_TAGS | OPEN_PROPERTIES;
    if (decoder.Open(&open)) DecodeAll(decoder, seekTo);
    decoder.Close();

    OpenParams feed{};
    feed.flags = OPEN_FEED;
    if (decoder.Open(&feed)) {
        // Three pieces of uneven size, as a host reading a stream hands them on.
        const size_t cuts[] = {0, size / 3, size / 3 + size / 5, size};
        for (int i = 0; i < 3; ++i) {
            DecodeBlockData block{};
            block.data = const_cast<uint8_t*>(data + cuts[i]);
            block.bytes = uint32_t(cuts[i + 1] - cuts[i]);
            if (!decoder.DecodeBlock(&block)) break;
        }
        decoder.Close();
    }
    return 0;
}
