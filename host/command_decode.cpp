// "decode": decodes a file to a WAVE file (or raw PCM on standard output) through the module,
// in file mode or by pushing the file's bytes in feed mode.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/file_check.h"
#include "host/host_file.h"
#include "host/session.h"
#include "host/text.h"
#include "host/wave_writer.h"

namespace {

struct DecodeArgs {
    std::string input, output;
    bool feed = false, highestQuality = false, range = false, seek = false;
    uint64_t rangeStart = 0, rangeEnd = ~uint64_t(0), seekFrame = 0;
    size_t chunk = 4096;
};

const char kUsage[] =
    "usage: decode [--float] [--range START END] [--seek FRAME] INPUT OUTPUT.wav\n"
    "       decode --feed [--chunk N] [--float] INPUT OUTPUT.wav\n"
    "OUTPUT - writes the raw PCM to standard output\n";

bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return *end == 0;
}

bool ParseDecodeArgs(const std::vector<std::string>& args, DecodeArgs& a) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        auto number = [&](uint64_t& v) { return i + 1 < args.size() && ParseNumber(args[++i], v); };
        uint64_t chunk = 0;
        if (s == "--feed") a.feed = true;
        else if (s == "--float") a.highestQuality = true;
        else if (s == "--range") a.range = number(a.rangeStart) && number(a.rangeEnd);
        else if (s == "--seek") a.seek = number(a.seekFrame);
        else if (s == "--chunk") {
            if (!number(chunk) || chunk == 0 || chunk > (1u << 30)) return false;
            a.chunk = size_t(chunk);
        } else if (s.size() > 1 && s[0] == '-' && s[1] == '-') return false;
        else positional.push_back(s);
        if ((s == "--range" && !a.range) || (s == "--seek" && !a.seek)) return false;
    }
    if (positional.size() != 2) return false;
    a.input = positional[0];
    a.output = positional[1];
    return true;
}

// Shows how far the decode is, on a terminal only.
class Progress {
public:
    explicit Progress(uint64_t totalMs) : enabled(isatty(STDERR_FILENO)), totalMs(totalMs) {}
    void Show(int64_t positionMs) {
        if (!enabled) return;
        std::fprintf(stderr, "\rdecoded %lld of %llu ms", (long long)positionMs, (unsigned long long)totalMs);
    }
    void Done() {
        if (enabled) std::fputc('\n', stderr);
    }

private:
    bool enabled;
    uint64_t totalMs;
};

class Decoder {
public:
    explicit Decoder(HostSession& s) : session(s), handle(s.module.Create(&s.logs)) {}
    ~Decoder() {
        if (handle) session.module.Destroy(handle);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    void* operator*() const { return handle; }

private:
    HostSession& session;
    void* handle;
};

bool Emit(WaveWriter& out, const DecodeBlockData& d, std::string& error) {
    if (d.bytes == 0) return true;
    return out.Write(PcmFormatFromRecord(d.format.bytes), d.data, d.bytes, error);
}

int DecodeFile(HostSession& s, void* decoder, const DecodeArgs& a) {
    const std::u16string path = Utf16FromUtf8(a.input);
    OpenParams op{};
    op.path = path.c_str();
    op.flags = OPEN_DECODE | OPEN_AUDIOINFO;
    if (!s.module.Open(decoder, &op)) return ReportFailure(s, "cannot open " + a.input);
    WaveWriter out;
    std::string error;
    if (!out.Open(a.output, error)) return ReportFailure(s, error);
    if (a.seek) s.module.SetPosition(decoder, a.seekFrame);
    Progress progress(op.audioInfo.lengthMs);
    for (;;) {
        DecodeBlockData d{};
        if (!s.module.DecodeBlock(decoder, &d)) {
            progress.Done();
            s.module.Close(decoder);
            out.Finish(error);
            return ReportFailure(s, "decoding " + a.input + " failed");
        }
        if (!Emit(out, d, error)) return ReportFailure(s, error);
        progress.Show(d.positionMs + int64_t(d.durationMs));
        if (d.finished) break;
    }
    progress.Done();
    s.module.Close(decoder);
    return out.Finish(error) ? ReportModuleErrors(s, a.input) : ReportFailure(s, error);
}

int DecodeFed(HostSession& s, void* decoder, const DecodeArgs& a) {
    const std::string why = WhyNotARegularFile(a.input);
    if (!why.empty()) return ReportFailure(s, "cannot read " + a.input + ": " + why);
    HostFile in;
    if (!in.OpenForRead(a.input)) return ReportFailure(s, "cannot read " + a.input + ": " + in.Failure());
    OpenParams op{};
    op.flags = OPEN_FEED;
    if (!s.module.Open(decoder, &op)) return ReportFailure(s, "cannot open the decoder in feed mode");
    WaveWriter out;
    std::string error;
    if (!out.Open(a.output, error)) return ReportFailure(s, error);
    std::vector<uint8_t> chunk(a.chunk);
    uint32_t got = 0;
    uint64_t pcmBytes = 0;
    bool read = true;
    while ((read = in.Read(chunk.data(), uint32_t(chunk.size()), got)) && got > 0) {
        DecodeBlockData d{};
        d.data = chunk.data();
        d.bytes = got;
        if (!s.module.DecodeBlock(decoder, &d)) {
            out.Finish(error);
            return ReportFailure(s, "decoding " + a.input + " failed");
        }
        if (!Emit(out, d, error)) return ReportFailure(s, error);
        pcmBytes += d.bytes;
    }
    if (!read) {
        out.Finish(error);
        return ReportFailure(s, "cannot read " + a.input + ": " + in.Failure());
    }
    if (!out.Finish(error)) return ReportFailure(s, error);
    // Pushed bytes are not looked at before they are decoded: only the end tells that none was audio.
    return pcmBytes ? ReportModuleErrors(s, a.input) : ReportFailure(s, "no MPEG audio found in " + a.input);
}

}  // namespace

int CommandDecode(HostSession& session) {
    DecodeArgs a;
    if (!ParseDecodeArgs(session.args, a) || (a.feed && (a.seek || a.range))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    Decoder decoder(session);
    if (!*decoder) return ReportFailure(session, "Create failed");
    if (a.highestQuality) {
        CommandParams c{};
        c.text = u"Highest Quality";
        session.module.Set(*decoder, u"Decode As", &c);
    }
    if (a.range) {
        CommandParams c{};
        c.rangeStart = a.rangeStart;
        c.rangeEnd = a.rangeEnd;
        session.module.Set(*decoder, u"Set Decode Range", &c);
    }
    return a.feed ? DecodeFed(session, *decoder, a) : DecodeFile(session, *decoder, a);
}
