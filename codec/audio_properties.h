// The audio properties of an opened stream and the ReplayGain values of its LAME header.
#pragma once

#include "codec/host_records.h"
#include "codec/mpeg/stream_analysis.h"
#include "common/xfieldlist.h"
#include "common/xstring.h"

// "Very High  (Lossy)", "High  (Lossy)", "Medium  (Lossy)" or "Low  (Lossy)", from the bitrate
// per channel, the layer and whether the encoder was only guessed.
XString GuessAudioQuality(const StreamAnalysis& stream, uint16_t channels);

// Appends the properties of a stream as its analysis found it (channels: of the output format),
// in the order the host shows them, and traces each; tags and summary are what the tag reading found.
void AddAudioProperties(const StreamAnalysis& stream, uint16_t channels, XFieldList& tags, const XString& summary,
                        XFieldList* properties, const HostLogContext* log);

// Appends the track and album gains of the stream's LAME header that tags do not hold yet.
void AddReplayGainFromLameTag(const StreamAnalysis& stream, XFieldList* tags);
