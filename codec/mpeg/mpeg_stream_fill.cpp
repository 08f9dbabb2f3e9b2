// clsmpeg123::FillMp3Buffer: hands decoded samples out in the output format, decoding a frame
// whenever none is pending and reading more input when libmpg123 needs it, and keeps the bitrate
// statistics.
#include <cstring>

#include "codec/mpeg/mpeg_stream.h"
#include "codec/mpeg/sample_conversion.h"
#include "common/log.h"

namespace {

// Reads in a row that may decode to nothing before the call hands out what it has.
constexpr int kEmptyPasses = 3;

// The output bits of each channel state, for the by-channel conversion modes.
void ChannelBits(const XSampleConverter& c, uint32_t* bits, int32_t capacity, int32_t& count) {
    count = 0;
    for (int64_t i = 0; i < c.channelStates.Count() && count < capacity; ++i) bits[count++] = c.channelStates.At(i)->bits;
}

}  // namespace

uint32_t clsmpeg123::ConvertPending(uint8_t* destination, uint64_t count) {
    uint32_t bits[8];
    int32_t states = 0;
    ChannelBits(converter, bits, 8, states);
    converter.output = destination;
    ConvertFloatSamples(converter.mode, reinterpret_cast<const float*>(frameAudio + frameTaken), uint32_t(count),
                        destination, states ? bits : nullptr, converter.channels);
    // The state of the last sample's channel is the one used last.
    const int64_t lastChannel = converter.channels > 0 ? int64_t((count - 1) % uint64_t(converter.channels)) : 0;
    if (lastChannel < states) converter.channelStates.SetCurrent(converter.channelStates.At(lastChannel));
    TakeSamples(count * 4);
    return uint32_t(SampleBytesOfMode(converter.mode) * count);
}

// Grow mode: every frame the bytes fed so far decode to goes into the block, which grows to hold
// them; its buffer stays for the next call.
bool clsmpeg123::FillGrowBlock(XAudioBlock* block, uint32_t* written) {
    for (;;) {
        const FrameResult r = PendingFloatBytes() < 4 ? DecodeNextFrame() : FrameResult::kFrame;
        if (r != FrameResult::kFrame) return r != FrameResult::kFailed;
        // A frame may bring a new format: the width is the converter's as it is now.
        const uint32_t bps = SampleBytesOfMode(converter.mode);
        const uint64_t count = PendingFloatBytes() / 4;
        const uint64_t size = *written + bps * count;
        if (bps == 0 || !block->buffer.Resize(size, true, false, size)) {
            block->data = nullptr;
            block->capacity = block->filled = block->offset = 0;
            LogError(u"Error allocating memory.", &log, "clsmpeg123::FillMp3Buffer");
            return false;
        }
        block->data = block->buffer.Data();
        block->offset = 0;
        *written += ConvertPending(block->data + *written, count);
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
    mpg123_frameinfo info;
    std::memset(&info, 0, sizeof info);
    mpg123_info(handle, &info);
    if (info.bitrate == 0) return;
    const int64_t b = int64_t(info.bitrate) * 1000;
    currentBitrate = int32_t(b);
    if (averageBitrate == 0) averageBitrate = int32_t(b);
    if (lengthMs == 0) lengthMs = (dataEnd - dataStart) * 8000 / b;
    if (totalSamples == 0) totalSamples = int64_t(info.rate) * lengthMs / 1000;
    mean.sum += b;
    ++mean.count;
}

bool clsmpeg123::FillBlock(uint8_t* out, uint32_t outBytes, uint32_t* written, uint32_t* meanBitrate) {
    BitrateMean bitrates;
    auto mean = [&] { return bitrates.count ? uint32_t(bitrates.sum / bitrates.count) : 0u; };
    for (int emptyReads = 0;;) {
        if (PendingFloatBytes() < 4) {
            const FrameResult r = DecodeNextFrame();
            if (r == FrameResult::kNeedMore && !inputEnd) {
                // Reads that decode to nothing (a large tag between joined files) are no failure:
                // the block goes out with what it holds and the next call reads on.
                if (emptyReads > kEmptyPasses) {
                    *meanBitrate = mean();
                    return true;
                }
                ++emptyReads;
                // A decoding error ends the input; the samples before it are already out.
                if (!FeedDataInMPG123(false) && !decodeFailed) {
                    finished = 1;
                    return false;
                }
                continue;
            }
            if (r != FrameResult::kFrame) {
                *meanBitrate = mean();
                // After a decoding error the call that has nothing more to give fails.
                if (decodeFailed && *written) return true;
                finished = 1;
                return !decodeFailed;
            }
            emptyReads = 0;
        }
        // Every mode the converter chooses for the output bits writes bits / 8 bytes per sample.
        const uint32_t bps = SampleBytesOfMode(converter.mode);
        // Less room than one sample: the rest waits for the next call.
        uint64_t count = PendingFloatBytes() / 4;
        if (bps) count = count < (outBytes - *written) / bps ? count : (outBytes - *written) / bps;
        if (count == 0 || bps == 0) {
            *meanBitrate = mean();
            return true;
        }
        *written += ConvertPending(out + *written, count);
        CountFrameBitrate(bitrates);
        if (*written >= outBytes) {
            *meanBitrate = mean();
            return true;
        }
    }
}
