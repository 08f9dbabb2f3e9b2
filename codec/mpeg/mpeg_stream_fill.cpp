// clsmpeg123::FillMp3Buffer: hands decoded samples out in the output format, reading more input
// when none are pending, and keeps the bitrate statistics.
#include <cstring>

#include "codec/mpeg/mpeg_stream.h"
#include "codec/mpeg/sample_conversion.h"
#include "common/log.h"

namespace {

// Passes in one call that may find nothing decoded before the call hands out what it has.
constexpr int kEmptyPasses = 3;

// The output bits of each channel state, for the by-channel conversion modes.
void ChannelBits(const XSampleConverter& c, uint32_t* bits, int32_t capacity, int32_t& count) {
    count = 0;
    for (int64_t i = 0; i < c.channelStates.Count() && count < capacity; ++i) bits[count++] = c.channelStates.At(i)->bits;
}

}  // namespace

bool clsmpeg123::FillMp3Buffer(uint8_t* out, uint32_t outBytes, uint32_t* written, uint32_t* meanBitrate,
                               XAudioBlock* grow) {
    *written = 0;
    *meanBitrate = 0;
    // Every mode the converter chooses for the output bits writes bits / 8 bytes per sample.
    const uint32_t bps = SampleBytesOfMode(converter.mode);
    int64_t bitrateSum = 0, chunks = 0;
    auto mean = [&] { return chunks ? uint32_t(bitrateSum / chunks) : 0u; };
    for (int emptyPasses = 0;;) {
        if (PendingFloatBytes() < 4) {
            if (grow) return true;
            // A decoding error ends the input; the samples before it still go out.
            if (!FeedDataInMPG123(false) && !decodeFailed) {
                finished = 1;
                return false;
            }
        }
        if (PendingFloatBytes() < 4) {
            if (inputEnd) {
                *meanBitrate = mean();
                // After a decoding error the call that has nothing more to give fails.
                if (decodeFailed && *written) return true;
                finished = 1;
                return !decodeFailed;
            }
            // Reads that decode to nothing (a large tag between joined files) are no failure:
            // the block goes out with what it holds and the next call reads on.
            if (emptyPasses == kEmptyPasses) {
                *meanBitrate = mean();
                return true;
            }
            ++emptyPasses;
            continue;
        }
        const uint64_t pending = PendingFloatBytes();
        uint64_t count = pending / 4;
        if (!grow && bps) count = count < (outBytes - *written) / bps ? count : (outBytes - *written) / bps;
        // Less room than one sample: the rest waits for the next call.
        if (count == 0 || bps == 0) {
            *meanBitrate = mean();
            return true;
        }
        uint8_t* destination = out + *written;
        if (grow) {
            const uint64_t size = bps * count;
            if (!grow->buffer.Resize(size, false, false, 0)) {
                grow->data = nullptr;
                grow->capacity = grow->filled = grow->offset = 0;
                LogError(u"Error allocating memory.", &log, "clsmpeg123::FillMp3Buffer");
                return false;
            }
            grow->capacity = uint32_t(size);
            grow->filled = 0;
            grow->offset = 0;
            grow->data = grow->buffer.Data();
            destination = grow->data;
        }
        uint32_t bits[8];
        int32_t states = 0;
        ChannelBits(converter, bits, 8, states);
        converter.output = destination;
        ConvertFloatSamples(converter.mode, reinterpret_cast<const float*>(samples.Data() + samplesTaken), uint32_t(count),
                            destination, states ? bits : nullptr, converter.channels);
        // The state of the last sample's channel is the one used last.
        const int64_t lastChannel = converter.channels > 0 ? int64_t((count - 1) % uint64_t(converter.channels)) : 0;
        if (lastChannel < states) converter.channelStates.SetCurrent(converter.channelStates.At(lastChannel));
        *written += uint32_t(bps * count);
        TakeSamples(count * 4);
        if (grow) {
            grow->filled = *written < grow->capacity ? *written : grow->capacity;
            return true;
        }
        mpg123_frameinfo info;
        std::memset(&info, 0, sizeof info);
        mpg123_info(handle, &info);
        if (info.bitrate != 0) {
            const int64_t b = int64_t(info.bitrate) * 1000;
            currentBitrate = int32_t(b);
            if (averageBitrate == 0) averageBitrate = int32_t(b);
            if (lengthMs == 0) lengthMs = (dataEnd - dataStart) * 8000 / b;
            if (totalSamples == 0) totalSamples = int64_t(info.rate) * lengthMs / 1000;
            bitrateSum += b;
            ++chunks;
        }
        if (*written >= outBytes) {
            *meanBitrate = mean();
            return true;
        }
    }
}
