// The module's side of the benchmark table, through the exported functions as a host calls them:
//   decode MODULE FILE float|s16    one decode: seconds, then peak resident KB of the process
//   open MODULE FILE RUNS           Open ready to decode and Open for tags only: median ms and bytes read
//   seek MODULE FILE RUNS           a far seek and a second one, each to its first samples: median ms and bytes read
//   tag MODULE FILE [GROW]          Title edited (and a GROW-character comment added): ms and bytes written
//   delete MODULE FILE              every tag deleted: ms and bytes written
// Bytes read and written are the process's own counts (/proc/self/io) around the timed call.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/field_blob.h"
#include "host/module.h"

namespace {

using Clock = std::chrono::steady_clock;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// rchar or wchar of this process: bytes passed through read or write calls, cached or not.
uint64_t IoCount(const std::string& key) {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == key + ":") return value;
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct Decoder {
    const Module& m;
    HostLogContext logs{nullptr, nullptr, nullptr};
    void* d;
    explicit Decoder(const Module& module) : m(module), d(module.Create(&logs)) {}
    ~Decoder() {
        m.Close(d);
        m.Destroy(d);
    }
    bool Open(const std::u16string& path, uint32_t flags, OpenParams& op) {
        op = OpenParams{};
        op.path = path.c_str();
        op.flags = flags;
        return m.Open(d, &op) == 1;
    }
    // The next block; false at a failure.
    bool Block(DecodeBlockData& b) {
        b = DecodeBlockData{};
        return m.DecodeBlock(d, &b) == 1;
    }
};

int Decode(const Module& m, const std::u16string& path, bool highestQuality) {
    const auto start = Clock::now();
    Decoder dec(m);
    if (highestQuality) {
        CommandParams c{};
        c.text = u"Highest Quality";
        m.Set(dec.d, u"Decode As", &c);
    }
    OpenParams op;
    bool ok = dec.Open(path, OPEN_DECODE | OPEN_AUDIOINFO, op);
    for (DecodeBlockData b; ok;)
        if (!(ok = dec.Block(b)) || b.finished) break;
    if (!ok) return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.4f %ld\n", MsSince(start) / 1000, usage.ru_maxrss);
    return 0;
}

int Opens(const Module& m, const std::u16string& path, int runs) {
    for (uint32_t flags : {OPEN_DECODE | OPEN_AUDIOINFO, uint32_t(OPEN_TAGS)}) {
        std::vector<double> ms, bytes;
        for (int i = 0; i < runs; ++i) {
            Decoder dec(m);
            OpenParams op;
            const uint64_t read = IoCount("rchar");
            const auto start = Clock::now();
            if (!dec.Open(path, flags, op)) return 1;
            ms.push_back(MsSince(start));
            bytes.push_back(double(IoCount("rchar") - read));
        }
        std::printf("%.4f %.0f ", Median(ms), Median(bytes));
    }
    std::printf("\n");
    return 0;
}

int Seeks(const Module& m, const std::u16string& path, int runs) {
    std::vector<double> ms[2], bytes[2];
    for (int i = 0; i < runs; ++i) {
        Decoder dec(m);
        OpenParams op;
        if (!dec.Open(path, OPEN_DECODE | OPEN_AUDIOINFO, op)) return 1;
        uint32_t rate = 0;  // nSamplesPerSec of the WAVEFORMATEX
        std::memcpy(&rate, op.audioInfo.format.bytes + 4, 4);
        const uint64_t frames = op.audioInfo.lengthMs * rate / 1000;
        // Far from the start and from each other: three quarters in, then a quarter in.
        const uint64_t targets[2] = {frames * 3 / 4, frames / 4};
        for (int s = 0; s < 2; ++s) {
            const uint64_t read = IoCount("rchar");
            const auto start = Clock::now();
            DecodeBlockData b;
            m.SetPosition(dec.d, targets[s]);
            // Blocks may come empty while libmpg123 reads its way to the target.
            do
                if (!dec.Block(b)) return 1;
            while (b.bytes == 0 && !b.finished);
            if (b.bytes == 0) return 1;
            ms[s].push_back(MsSince(start));
            bytes[s].push_back(double(IoCount("rchar") - read));
        }
    }
    std::printf("%.4f %.0f %.4f %.0f\n", Median(ms[0]), Median(bytes[0]), Median(ms[1]), Median(bytes[1]));
    return 0;
}

int Tag(const Module& m, const std::u16string& path, size_t grow) {
    std::vector<BlobField> fields;
    {
        Decoder dec(m);
        OpenParams op;
        if (!dec.Open(path, OPEN_TAGS, op) || !ReadFieldBlob(op.tagBlob, op.tagBlobSize, fields)) return 1;
    }
    // The host writes back every field it read, with its edits.
    bool titled = false;
    for (BlobField& f : fields)
        if (f.name == u"Title") f.value = u"Edited title", titled = true;
    if (!titled) fields.push_back({u"Title", u"Edited title", {}});
    if (grow) fields.push_back({u"Comment", std::u16string(grow, u'x'), {}});
    std::vector<uint8_t> blob = WriteFieldBlob(fields);
    Decoder dec(m);
    CommandParams c{};
    c.text = path.c_str();
    c.blob = blob.data();
    c.blobSize = uint32_t(blob.size());
    const uint64_t written = IoCount("wchar");
    const auto start = Clock::now();
    if (m.Set(dec.d, u"IDTags", &c) != 1) return 1;
    std::printf("%.4f %llu\n", MsSince(start), (unsigned long long)(IoCount("wchar") - written));
    return 0;
}

int DeleteTags(const Module& m, const std::u16string& path) {
    Decoder dec(m);
    const uint64_t written = IoCount("wchar");
    const auto start = Clock::now();
    if (m.DeleteATag(dec.d, path.c_str(), nullptr) != 1) return 1;
    std::printf("%.4f %llu\n", MsSince(start), (unsigned long long)(IoCount("wchar") - written));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_module decode|open|seek|tag|delete MODULE FILE [ARG]\n");
        return 2;
    }
    const std::string command = argv[1];
    Module m;
    std::string error;
    if (!LoadModule(argv[2], m, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::u16string path = Wide(argv[3]);
    const std::string arg = argc > 4 ? argv[4] : "";
    int rc = 2;
    if (command == "decode")
        rc = Decode(m, path, arg == "float");
    else if (command == "open")
        rc = Opens(m, path, std::max(1, std::atoi(arg.c_str())));
    else if (command == "seek")
        rc = Seeks(m, path, std::max(1, std::atoi(arg.c_str())));
    else if (command == "tag")
        rc = Tag(m, path, size_t(std::atol(arg.c_str())));
    else if (command == "delete")
        rc = DeleteTags(m, path);
    if (rc == 1) std::fprintf(stderr, "bench_module %s: the module failed on %s\n", argv[1], argv[3]);
    UnloadModule(m);
    return rc;
}
