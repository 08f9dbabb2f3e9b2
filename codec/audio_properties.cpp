// The audio properties shown to the user for an opened stream (quality, encoder, channels,
// length, headers, tags, gapless), and ReplayGain values taken from a LAME header.
#include "codec/audio_properties.h"

#include <iterator>
#include <string_view>

#include "codec/decoder.h"
#include "common/locale_numbers.h"
#include "common/log.h"

namespace {

// Turns the analysis of an opened stream into the text properties the host shows, and the gain
// fields of a LAME header into ReplayGain tags. FillAudioProps empties the decoder's property list
// and blob, AddAudioProperties appends the texts made by the small builders, and the list is then
// serialised into the blob. The builders read the analysis, so the stream has to be set up first.
// Gains go to the tag list in a separate call, which Open makes after the properties so that
// "Contains" reports only tags that were read.
constexpr const char* kFillAudioProps = "clDecoder::FillAudioProps";
constexpr uint32_t kLayerIII = 1;

constexpr uint16_t kGainBits = 0x01FF;
constexpr uint16_t kGainNegative = 0x0200;

// Rows of a table run from the highest bound down, as the first bound reached decides. The last
// row is the fallback and its bound is not compared.
struct Threshold {
    int64_t atLeast;
    const char16_t* text;
};

constexpr Threshold kLayerIIIQuality[] = {
    {117500, u"Very High  (Lossy)"}, {95500, u"High  (Lossy)"}, {63500, u"Medium  (Lossy)"}, {0, u"Low  (Lossy)"}};
constexpr Threshold kOtherLayerQuality[] = {{127500, u"High  (Lossy)"}, {79500, u"Medium  (Lossy)"}, {0, u"Low  (Lossy)"}};

struct Preset {
    uint16_t number;
    const char16_t* text;
};

// Numbers from 8 to 320 would have no effect here, because PresetText takes those as a bitrate
// before it searches this table.
constexpr Preset kNamedPresets[] = {
    {410, u"Variable Bit Rate  -V 9"},
    {420, u"Variable Bit Rate  -V 8"},
    {430, u"Variable Bit Rate  -V 7"},
    {440, u"Variable Bit Rate  -V 6"},
    {450, u"Variable Bit Rate  -V 5"},
    {460, u"Variable Bit Rate  -V 4  (Medium)"},
    {470, u"Variable Bit Rate  -V 3"},
    {480, u"Variable Bit Rate  -V 2  (Standard)"},
    {490, u"Variable Bit Rate  -V 1"},
    {500, u"Variable Bit Rate  -V 0  (Extreme)"},
    {1000, u"R3MIX"},
    {1001, u"Alt Preset Standard"},
    {1002, u"Alt Preset Extreme"},
    {1003, u"Alt Preset Insane"},
    {1004, u"Alt Preset Fast Standard"},
    {1005, u"Alt Preset Fast Extreme"},
    {1006, u"Preset Medium"},
    {1007, u"Preset Fast Medium"},
    {1010, u"Preset Portable"},
    {1015, u"Preset Radio"},
};

// By output channel count, from 1.
constexpr const char16_t* kChannelMappings[] = {
    u"Center",
    u"Left, Right",
    u"Left, Right, Sub-woofer",
    u"Left, Right, Back Left, Back Right",
    u"Left, Right, Center, Back Left, Back Right",
    u"Left, Right, Center, Sub-woofer, Back Left, Back Right",
    u"Left, Right, Center, Sub-woofer, Back Left, Back Right, Back Center",
    u"Left, Right, Center, Sub-woofer, Back Left, Back Right, Side Left, Side Right",
};

// By header bits.
constexpr const char16_t* kModes[] = {u"Stereo", u"Joint-Stereo", u"Dual-Channel", u"Mono"};
// Indexed by the raw two-bit header fields. The question marks stand at the reserved values, 1 for
// the version and 0 for the layer.
constexpr const char16_t* kVersions[] = {u"2.5", u"?", u"2", u"1"};
constexpr const char16_t* kLayers[] = {u"?", u"III", u"II", u"I"};

const char16_t* RateKind(const StreamAnalysis& stream, const char16_t* vbrKind) {
    return stream.vbr ? vbrKind : u"Constant Bit Rate ";
}

// An empty result means the preset number is unknown, and EncoderSettings then falls back to the
// measured bitrate.
XString PresetText(const StreamAnalysis& stream) {
    const uint16_t preset = stream.lame.preset;
    XString text;
    // In this range the preset number is itself the kbps figure: 192 in a VBR stream gives
    // "Average Bit Rate 192 kbps", and 320 in a constant one gives "Constant Bit Rate 320 kbps
    // (Insane)".
    if (preset >= 8 && preset <= 320) {
        text = RateKind(stream, u"Average Bit Rate ");
        text += XString::FromInt(preset);
        text += u" kbps";
        if (preset == 320) text += u"  (Insane)";
        return text;
    }
    for (const Preset& p : kNamedPresets)
        if (p.number == preset) text = p.text;
    return text;
}

// Free format is what the frames say (a free-format frame was found and measured), not an average
// above the tables: a 320 kbit/s Layer III or 384 kbit/s Layer II stream with its Info frame
// averages above 320000.
bool IsFreeFormat(const StreamAnalysis& stream) { return stream.firstFrame.freeFormat != 0; }

XString EncoderSettings(const StreamAnalysis& stream) {
    XString text;
    // The preset is a LAME header field, so it counts only when that header was found and an
    // encoder was named.
    if (!stream.encoderName.IsEmpty() && stream.lamePresent) text = PresetText(stream);
    if (!text.IsEmpty()) return text;
    text = RateKind(stream, u"Variable Bit Rate ");
    // Whole kbps, rounded down: an average of 191999 shows as 191.
    text += XString::FromInt(stream.averageBitrate / 1000);
    text += u" kbps";
    if (IsFreeFormat(stream)) text += u"  (Free-Format)";
    return text;
}

// The mode extension has a meaning in joint stereo only, so it is ignored for the other modes. The
// mask keeps the index within the four names.
XString ChannelCoupling(const MpegHeaderFields& h) {
    XString text = kModes[h.channelMode & 3];
    if (h.channelMode == 1 && h.modeExtension == 1) text += u"  (Intensity Stereo)";
    if (h.channelMode == 1 && h.modeExtension == 2) text += u"  (Mid Side)";
    return text;
}

XString MpegVersion(const MpegHeaderFields& h) {
    XString text = u"MPEG ";
    text += kVersions[h.versionBits & 3];
    text += u" Layer ";
    text += kLayers[h.layerBits & 3];
    return text;
}

XString EncoderHeader(const StreamAnalysis& stream) {
    XString text;
    // Tested first because a LAME header is an extension of a Xing or Info frame; in a later
    // branch it would be hidden by the plainer header.
    if (stream.lamePresent) {
        text = u"Lame [delay: ";
        text += XString::FromInt64(stream.lame.delay);
        text += u" padding: ";
        text += XString::FromInt64(stream.lame.padding);
    } else if (stream.xingPresent || stream.infoPresent) {
        text = stream.infoPresent ? u"Info CBR [quality: " : u"Xing VBR [quality: ";
        text += XString::FromInt(int32_t(stream.xing.quality));
    } else if (stream.vbriPresent) {
        text = u"VBRI [delay: ";
        text += XString::FromInt(stream.vbri.delay);
        text += u" quality: ";
        text += XString::FromInt(stream.vbri.quality);
    } else {
        return u"(none)";
    }
    text += u"]";
    return text;
}

XString HeaderBits(const MpegHeaderFields& h) {
    const struct {
        uint32_t set;
        const char16_t* name;
    } bits[] = {{h.crcPresent, u"CRC"}, {h.copyright, u"Copyright"}, {h.original, u"Original"}, {h.privateBit, u"Private"}};
    XString text;
    for (const auto& b : bits) {
        if (!b.set) continue;
        if (!text.IsEmpty()) text += u", ";
        text += b.name;
    }
    return text.IsEmpty() ? XString(u"(none)") : text;
}

XString MpegTechnical(const StreamAnalysis& stream) {
    const MpegHeaderFields& h = stream.firstFrame;
    XString text = u"Header: ";
    text += EncoderHeader(stream);
    text += u"   Bits: ";
    text += HeaderBits(h);
    if (h.emphasis == 1) text += u"   Emphasis: 50/15ms";
    if (h.emphasis == 3) text += u"   Emphasis: CCIT J.17";
    if (IsFreeFormat(stream)) text += u"   Free-Format";
    return text;
}

// Lists what the tags hold at the time of the call, by presence alone. Either ReplayGain value is
// enough for its entry, and the tag versions, when there are some, close the list in brackets.
XString Contains(XFieldList& tags, const XString& summary) {
    XString label, description;
    const struct {
        bool present;
        const char16_t* text;
    } items[] = {
        {tags.FindFirstAlbumArt(&label, &description) != nullptr, u"Album Art"},
        {tags.Find(u"_cdtoc") != nullptr, u"CD TOC"},
        {tags.Find(u"_CRC") != nullptr, u"CRC"},
        {tags.Find(u"replaygain_track_gain") || tags.Find(u"replaygain_album_gain"), u"ReplayGain"},
    };
    XString text;
    for (const auto& item : items) {
        if (!item.present) continue;
        if (!text.IsEmpty()) text += u", ";
        text += item.text;
    }
    if (!summary.IsEmpty()) {
        if (!text.IsEmpty()) text += u", ";
        text += u"ID Tag [";
        text += summary;
        text += u"]";
    }
    return text;
}

// Stores and traces the same text, so the log shows what the host is given.
void AddTraced(XFieldList* properties, const char16_t* name, const XString& value, const HostLogContext* log) {
    properties->AddText(name, value.Data());
    XString line = u"\t";
    line += name;
    line += u": ";
    line += value;
    LogTrace(line.Data(), log, nullptr, true, nullptr);
}

// Tenths of a decibel in the low nine bits, bit 9 the sign; a gain of 0 is no gain at all.
void AddGain(XFieldList* tags, const char16_t* name, uint16_t field) {
    const uint16_t tenths = field & kGainBits;
    // A value already in the tags wins over the header's. Field 0x0240 has 64 in its low bits and
    // the sign bit set, which makes -6.4 dB; bits above the sign are ignored.
    if (tenths == 0 || tags->Find(name)) return;
    const bool negative = field & kGainNegative;
    XString text = negative ? u"" : u"+";
    text += DoubleToString(negative ? -tenths / 10.0 : tenths / 10.0, 2, true);
    text += u" dB";
    tags->AddText(name, text.Data());
}

}  // namespace

// Rates are bits per second for each channel, and a channel count of 0 is taken as 1. Constant
// Layer III at 256000 in stereo gives 128000, which passes 117500 and is "Very High  (Lossy)".
XString GuessAudioQuality(const StreamAnalysis& stream, uint16_t channels) {
    // Wider than the values can grow, so no factor overflows.
    int64_t rate = int64_t(stream.averageBitrate) / (channels ? channels : 1);
    // Variable bitrate earns a fifth more: 190000 in stereo is 95000 per channel, raised to
    // 114000, which moves Layer III from Medium to High. Multiplying before dividing keeps the
    // precision.
    if (stream.vbr) rate = rate * 12 / 10;
    const bool layerIII = stream.firstFrame.layerBits == kLayerIII;
    if (layerIII && std::u16string_view(stream.encoderName.Data()).find(u"(Guess)") != std::u16string_view::npos)
        rate = rate * 10 / 6;
    const Threshold* table = layerIII ? kLayerIIIQuality : kOtherLayerQuality;
    const size_t n = layerIII ? std::size(kLayerIIIQuality) : std::size(kOtherLayerQuality);
    // Stops before the last row, so a rate below the other bounds, even 0, still gets a text.
    for (size_t i = 0; i + 1 < n; ++i)
        if (rate >= table[i].atLeast) return table[i].text;
    return table[n - 1].text;
}

void AddAudioProperties(const StreamAnalysis& stream, uint16_t channels, XFieldList& tags, const XString& summary,
                        XFieldList* properties, const HostLogContext* log) {
    const MpegHeaderFields& h = stream.firstFrame;
    AddTraced(properties, u"Audio Quality", GuessAudioQuality(stream, channels), log);
    if (!stream.encoderName.IsEmpty()) AddTraced(properties, u"Encoder", stream.encoderName, log);
    AddTraced(properties, u"Encoder Settings", EncoderSettings(stream), log);
    // The mapping follows the output channel count, and a count outside 1 to 8 leaves the property
    // out instead of reading past the table. The coupling below comes from the first frame's
    // header, so the two can differ.
    if (channels >= 1 && channels <= std::size(kChannelMappings))
        AddTraced(properties, u"Channel Mapping", kChannelMappings[channels - 1], log);
    AddTraced(properties, u"Channel Coupling", ChannelCoupling(h), log);
    AddTraced(properties, u"Sample Count", FormatNumberLocale(stream.totalSamples), log);
    AddTraced(properties, u"MPEG Version", MpegVersion(h), log);
    AddTraced(properties, u"MPEG Technical", MpegTechnical(stream), log);
    if (!summary.IsEmpty()) AddTraced(properties, u"ID Tag", summary, log);
    const XString contains = Contains(tags, summary);
    if (!contains.IsEmpty()) AddTraced(properties, u"Contains", contains, log);
    // Rests on the presence of a header alone; its delay and padding values are not looked at.
    const bool gapless = stream.lamePresent || stream.xingPresent || stream.infoPresent || stream.vbriPresent;
    AddTraced(properties, u"Gapless", gapless ? u"Yes" : u"No", log);
}

// Each gain is checked by itself, so tags that hold just the track gain still receive the album
// gain.
void AddReplayGainFromLameTag(const StreamAnalysis& stream, XFieldList* tags) {
    if (!stream.lamePresent) return;
    AddGain(tags, u"replaygain_track_gain", stream.lame.radioGain);
    AddGain(tags, u"replaygain_album_gain", stream.lame.audiophileGain);
}

// The result points to a member of the decoder, and Open passes its data on to the host. The next
// call frees that blob, so the decoder keeps ownership and the pointer must not outlive it.
XByteBuffer* clDecoder::FillAudioProps(const XString& summary) {
    TraceScope trace(&log, kFillAudioProps);
    // AddAudioProperties only appends, so without this a second Open would list the earlier
    // stream's properties too.
    properties.Clear();
    propertyBlob.Free();
    AddAudioProperties(stream.Analysis(), stream.Format().nChannels, tags, summary, &properties, &log);
    properties.Serialize(&propertyBlob);
    trace.Exit();
    return &propertyBlob;
}
