// clsmpeg123::FillMp3Buffer: hands decoded samples out in the output format, decoding a frame
// whenever none is pending and reading more input when libmpg123 needs it, and keeps the bitrate
// statistics.
#include "codec/mpeg/mpeg_stream.h"
#include "common/log.h"

namespace {

// Reads in a row that may decode to nothing before the call hands out what it has.
constexpr int kEmptyPasses = 3;

}  // namespace

using FrameResult = Mpg123Pump::FrameResult;

// Grow mode: every frame the bytes fed so far decode to goes into the block, which grows to hold
// them; its buffer stays for the next call.
bool clsmpeg123::FillGrowBlock(XAudioBlock* block, uint32_t* written) {
    for (;;) {
        const FrameResult r = pump.PendingSamples() == 0 ? pump.DecodeNextFrame() : FrameResult::kFrame;
        if (r != FrameResult::kFrame) return r != FrameResult::kFailed;
        // A frame may bring a new format: the width is the converter's as it is now.
        const uint32_t bps = pump.OutputSampleBytes();
        const uint64_t count = pump.PendingSamples();
        const uint64_t size = *written + bps * count;
        if (bps == 0 || !block->buffer.Resize(size, true, false, size)) {
            block->data = nullptr;
            block->capacity = block->filled = block->offset = 0;
            LogError(u"Error allocating memory.", &log, "clsmpeg123::FillMp3Buffer");
            return false;
        }
        block->data = block->buffer.Data();
        block->offset = 0;
        *written += pump.ConvertPending(block->data + *written, count);
        block->capacity = block->filled = *written;
    }
}

bool clsmpeg123::FillMp3Buffer(uint8_t* out, uint32_t outBytes, uint32_t* written, uint32_t* meanBitrate,
                               XAudioBlock* grow) {
    *written = 0;
    *meanBitrate = 0;
    return grow ? FillGrowBlock(grow, written) : FillBlock(out, outBytes, written, meanBitrate);
}

void clsmpeg123::CountFrameBitrate(BitrateMean& mean) {
    int64_t rate = 0;
    const int64_t b = pump.FrameBitrate(&rate);
    if (b == 0) return;
    currentBitrate = int32_t(b);
    if (averageBitrate == 0) averageBitrate = int32_t(b);
    if (lengthMs == 0) lengthMs = DataBytes() * 8000 / b;
    if (totalSamples == 0) totalSamples = rate * lengthMs / 1000;
    mean.sum += b;
    ++mean.count;
}

bool clsmpeg123::FillBlock(uint8_t* out, uint32_t outBytes, uint32_t* written, uint32_t* meanBitrate) {
    BitrateMean bitrates;
    auto mean = [&] { return bitrates.count ? uint32_t(bitrates.sum / bitrates.count) : 0u; };
    for (int emptyReads = 0;;) {
        if (pump.PendingSamples() == 0) {
            const FrameResult r = pump.DecodeNextFrame();
            if (r == FrameResult::kNeedMore && !pump.InputEnd()) {
                // Reads that decode to nothing (a large tag between joined files) are no failure:
                // the block goes out with what it holds and the next call reads on.
                if (emptyReads > kEmptyPasses) {
                    *meanBitrate = mean();
                    return true;
                }
                ++emptyReads;
                // A decoding error ends the input; the samples before it are already out.
                if (!pump.FeedDataInMPG123() && !pump.DecodeFailed()) {
                    finished = 1;
                    return false;
                }
                continue;
            }
            if (r != FrameResult::kFrame) {
                *meanBitrate = mean();
                // After a decoding error the call that has nothing more to give fails.
                if (pump.DecodeFailed() && *written) return true;
                finished = 1;
                return !pump.DecodeFailed();
            }
            emptyReads = 0;
        }
        // Every mode the converter chooses for the output bits writes bits / 8 bytes per sample.
        const uint32_t bps = pump.OutputSampleBytes();
        // Less room than one sample: the rest waits for the next call.
        uint64_t count = pump.PendingSamples();
        if (bps) count = count < (outBytes - *written) / bps ? count : (outBytes - *written) / bps;
        if (count == 0 || bps == 0) {
            *meanBitrate = mean();
            return true;
        }
        *written += pump.ConvertPending(out + *written, count);
        CountFrameBitrate(bitrates);
        if (*written >= outBytes) {
            *meanBitrate = mean();
            return true;
        }
    }
}
