// Decode speed through the exported functions: one file decoded to float and to 16-bit PCM,
// the best of several runs each, in seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/module.h"

namespace {

// Loads a decoder module, decodes one file repeatedly through its exported functions and prints
// the fastest run for float and then for 16-bit output. main owns the module and the run loop,
// while each DecodeOnce call creates and destroys its own decoder, so no decoder object is shared
// between timed runs.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Seconds from Create to the last block, or a negative value when decoding failed.
double DecodeOnce(const Module& m, const std::u16string& path, bool highestQuality, uint64_t& bytes) {
    const HostLogContext logs{nullptr, nullptr, nullptr};
    const auto start = std::chrono::steady_clock::now();
    void* d = m.Create(&logs);
    if (highestQuality) {
        CommandParams c{};
        c.text = u"Highest Quality";
        // Has to come before Open, which picks the output format. The answer is not checked, as
        // Set returns 0 for this key even when it takes the value.
        m.Set(d, u"Decode As", &c);
    }
    OpenParams op{};
    op.path = path.c_str();
    op.flags = OPEN_DECODE | OPEN_AUDIOINFO;
    bool ok = m.Open(d, &op) == 1;
    bytes = 0;
    for (DecodeBlockData b{}; ok; b = DecodeBlockData{}) {
        ok = m.DecodeBlock(d, &b) == 1;
        // Counted before the finished test, because the last block can carry samples along with
        // the flag.
        bytes += b.bytes;
        if (b.finished) break;
    }
    m.Close(d);
    m.Destroy(d);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return ok ? took.count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_decode MODULE FILE [RUNS]\n");
        return 2;
    }
    Module m;
    std::string error;
    if (!LoadModule(argv[1], m, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::u16string path = Wide(argv[2]);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    for (bool highestQuality : {true, false}) {
        double best = 1e30;
        uint64_t bytes = 0;
        for (int i = 0; i < runs; ++i) {
            double s = DecodeOnce(m, path, highestQuality, bytes);
            if (s < 0) {
                std::fprintf(stderr, "decoding %s failed\n", argv[2]);
                return 1;
            }
            best = s < best ? s : best;
        }
        // The byte count is the last run's, since DecodeOnce starts it again from 0.
        std::printf("%s %.3f %llu\n", highestQuality ? "float" : "s16", best, (unsigned long long)bytes);
    }
    UnloadModule(m);
    return 0;
}
