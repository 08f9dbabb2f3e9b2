// A float decoder through clDecoder that collects every sample frame and block it hands out, and
// mpg123's own float decode of a file to compare it with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/decoder.h"
#include "support/temp_dir.h"
#include "support/wide.h"

struct Block {
    int64_t positionMs;
    uint32_t bitrate;
    uint32_t bytes;
    size_t firstSample;  // index of the block's first sample frame in the collected PCM
};

// A float decoder on one file; collects every sample frame it hands out.
class FloatDecode {
public:
    explicit FloatDecode(const std::string& path, uint32_t flags = OPEN_DECODE | OPEN_AUDIOINFO,
                         const HostLogContext* log = nullptr)
        : decoder(log) {
        CommandParams c{};
        c.text = u"Highest Quality";
        decoder.Set(u"Decode As", &c);
        std::u16string wide = Wide(path);
        open.path = wide.c_str();
        open.flags = flags;
        opened = decoder.Open(&open) == 1;
        std::memcpy(&format, open.audioInfo.format.bytes, sizeof format);
    }

    // Decodes until the stream ends or maxBlocks were handed out; false when a call failed.
    bool Run(size_t maxBlocks = SIZE_MAX) {
        for (size_t n = 0; n < maxBlocks; ++n) {
            DecodeBlockData d{};
            if (!decoder.DecodeBlock(&d)) return false;
            blocks.push_back({d.positionMs, d.bitrate, d.bytes, pcm.size() / Channels()});
            const float* f = reinterpret_cast<const float*>(d.data);
            pcm.insert(pcm.end(), f, f + d.bytes / 4);
            if (d.finished) {
                finished = true;
                break;
            }
        }
        return true;
    }

    size_t Channels() const { return format.nChannels ? format.nChannels : 1; }
    size_t Frames() const { return pcm.size() / Channels(); }

    clDecoder decoder;
    OpenParams open{};
    WAVEFORMATEX format{};
    bool opened = false;
    bool finished = false;
    std::vector<float> pcm;
    std::vector<Block> blocks;
};

// The four-minute sweep of the seek tests made by sox and encoded side by side into dir: cbr.mp3
// (lame -b 128), vbr.mp3 (-V2), abr.mp3 (--abr 160), noheader.mp3 (-t -V2, followed by the command
// afterNoHeader when given) and layer2.mp2 (twolame -b 192). true when every command succeeded.
inline bool MakeSeekTestFiles(const TempDir& dir, const std::string& afterNoHeader = "") {
    const std::string wav = dir.File("sweep.wav");
    std::string make = "sox -D -n -r 44100 -c 2 -b 16 " + wav + " synth 240 sine 100-8000 sine 300-6000 vol 0.5";
    make += " && { lame --quiet -b 128 " + wav + " " + dir.File("cbr.mp3") + " &";
    make += " lame --quiet -V2 " + wav + " " + dir.File("vbr.mp3") + " &";
    make += " lame --quiet --abr 160 " + wav + " " + dir.File("abr.mp3") + " &";
    make += " twolame --quiet -b 192 " + wav + " " + dir.File("layer2.mp2") + " &";
    make += " { lame --quiet -t -V2 " + wav + " " + dir.File("noheader.mp3");
    if (!afterNoHeader.empty()) make += " && " + afterNoHeader;
    make += "; } & wait; }";
    return std::system(make.c_str()) == 0;
}

// `mpg123 -q -e f32 -s` of a local file: its interleaved float samples (empty when it failed).
inline std::vector<float> Mpg123Floats(const std::string& path, const TempDir& scratch) {
    const std::string raw = scratch.File("mpg123.f32");
    if (std::system(("mpg123 -q -e f32 -s '" + path + "' > '" + raw + "'").c_str()) != 0) return {};
    const std::string bytes = ReadWholeFile(raw);
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}
