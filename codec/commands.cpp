// clDecoder::Set: the host's commands (decode range, tag writing, forced float output).
#include "codec/decoder.h"
#include "common/log.h"

int32_t clDecoder::Set(const char16_t* key, CommandParams* params) {
    using Command = int32_t (clDecoder::*)(const CommandParams&);
    struct CommandKey {
        const char16_t* key;
        Command run;
    };
    // Compared in this order; the first equal key decides.
    static constexpr CommandKey kCommands[] = {
        {u"Set Decode Range", &clDecoder::SetDecodeRange},
        {u"IDTags", &clDecoder::SetIDTags},
        {u"Decode As", &clDecoder::SetDecodeAs},
    };

    LogTrace(key ? key : u"", &log, "clDecoder::Set", true, nullptr);
    // A null key equals no key; a null record is refused before anything is touched.
    if (!key || !params) return 0;
    const XString keyText(key);
    for (const CommandKey& command : kCommands)
        if (keyText == command.key) return (this->*command.run)(*params);
    return 0;
}

// Taken as given; a start past the end is judged where the range is used.
int32_t clDecoder::SetDecodeRange(const CommandParams& c) {
    rangeStart = c.rangeStart;
    rangeEnd = c.rangeEnd;
    return 1;
}

int32_t clDecoder::SetIDTags(const CommandParams& c) { return WriteIDTags(c.text, c.blob, c.blobSize) ? 1 : 0; }

// Once set, float output stays for the life of the decoder. The answer is 0 whether or not
// the value was taken.
int32_t clDecoder::SetDecodeAs(const CommandParams& c) {
    if (c.text && XString(c.text) == u"Highest Quality") forceFloat = 1;
    return 0;
}
