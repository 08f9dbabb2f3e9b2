// clDecoder: the decoder object behind one host handle.
#pragma once

#include <cstdint>

#include "codec/host_records.h"
#include "codec/mpeg/mpeg_stream.h"
#include "common/net/xnetfile.h"
#include "common/xbytebuffer.h"
#include "common/xfieldlist.h"
#include "common/xstring.h"
#include "common/xwaveformat.h"

class clDecoder {
public:
    explicit clDecoder(const HostLogContext* hostLog);
    ~clDecoder() = default;
    clDecoder(const clDecoder&) = delete;
    clDecoder& operator=(const clDecoder&) = delete;

    int32_t Get(const char16_t* key, QueryParams* params);
    int32_t Set(const char16_t* key, CommandParams* params);
    int32_t Open(OpenParams* params);
    int32_t Close();
    int32_t DecodeBlock(DecodeBlockData* data);
    int32_t SetPosition(uint64_t position);
    int32_t DeleteATag(const char16_t* path, const char16_t* names);
    bool WriteIDTags(const char16_t* path, const uint8_t* blob, uint32_t blobSize);

    // Tag reading of Open: the merged APE, ID3v2 and ID3v1 tags of the open local file, or the
    // ID3v2 tag captured from the start of a stream, into the tag list; summary gets the
    // versions found, joined by " & ".
    void ReadIDTags(XString* summary);
    void ReadIDTagsFromMpeg123DecoderMemory(XString* summary, const XByteBuffer* captured);
    // Whether an ID3v1 block would lose any of the fields.
    static bool TagsNeedMoreThanID3v1(const XFieldList* fields, bool writeV10);

    const HostLogContext& Log() const { return log; }
    uint64_t RangeStart() const { return rangeStart; }
    uint64_t RangeEnd() const { return rangeEnd; }
    uint8_t ForceFloat() const { return forceFloat; }

private:
    // The commands of Set.
    int32_t SetDecodeRange(const CommandParams& c);
    int32_t SetIDTags(const CommandParams& c);
    int32_t SetDecodeAs(const CommandParams& c);

    // The steps of Open, in its order.
    // The output format of the registry's choice (float when forced), and the dither option text.
    uint32_t ChooseOutputFormat(XString& dither);
    // Resolves a playlist URL, then opens the input; false (with the error lines) when it cannot.
    bool OpenInput(const char16_t* requested);
    // The tags and the stream set-up that the flags ask for; false when the stream has no audio.
    bool ReadTagsAndStream(uint32_t flags, uint32_t outputFormat, const XString& dither, XString& summary);
    // The property blob, ReplayGain values, the tag blob and the audio info that the flags ask for.
    void HandOutResults(OpenParams* params, const XString& summary);
    bool AllocateBlock();

    int32_t FillAudioInfo(AudioInfo* info);
    // The audio properties of the stream just set up, serialised into propertyBlob.
    XByteBuffer* FillAudioProps(const XString& summary);

    XNetFile input;
    HostLogContext log;
    uint64_t rangeStart;
    uint64_t rangeEnd;
    XAudioBlock block;
    XByteBuffer propertyBlob;
    XFieldList properties;
    XByteBuffer tagBlob;
    XFieldList tags;
    clsmpeg123 stream;
    uint8_t feedMode;
    uint8_t forceFloat;
    XString result1;
    XString result2;
    XString result3;
};
