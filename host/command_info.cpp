// "info": opens a file for its audio info, tags and audio properties and prints them, as text
// or as one JSON object.
#include <cstdio>
#include <string>
#include <vector>

#include "host/field_blob.h"
#include "host/session.h"
#include "host/text.h"
#include "host/wave_writer.h"

namespace {

struct AudioSummary {
    PcmFormat format;
    uint32_t bitrate;
    uint64_t lengthMs;
    uint64_t dataBytes;
};

std::string JsonString(const std::u16string& text) {
    std::string out = "\"";
    for (unsigned char c : Utf8FromUtf16(text.c_str())) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// A field whose text is empty and whose raw bytes are not is binary: only its size is shown.
bool IsBinary(const BlobField& f) { return f.value.empty() && !f.raw.empty(); }

std::string JsonFields(const std::vector<BlobField>& fields) {
    std::string out = "[";
    for (size_t i = 0; i < fields.size(); ++i) {
        const BlobField& f = fields[i];
        out += i ? ", [" : "[";
        out += JsonString(f.name) + ", ";
        out += IsBinary(f) ? "{\"bytes\": " + std::to_string(f.raw.size()) + "}" : JsonString(f.value);
        out += "]";
    }
    return out + "]";
}

void PrintJson(const AudioSummary& a, const std::vector<BlobField>& tags, const std::vector<BlobField>& props) {
    std::printf(
        "{\"audio_info\": {\"format_tag\": %u, \"channels\": %u, \"sample_rate\": %u, \"bits_per_sample\": %u, "
        "\"bitrate\": %u, \"length_ms\": %llu, \"data_bytes\": %llu}, \"tags\": %s, \"properties\": %s}\n",
        a.format.formatTag, a.format.channels, a.format.sampleRate, a.format.bitsPerSample, a.bitrate,
        (unsigned long long)a.lengthMs, (unsigned long long)a.dataBytes, JsonFields(tags).c_str(),
        JsonFields(props).c_str());
}

void PrintFields(const char* title, const std::vector<BlobField>& fields) {
    std::printf("%s:\n", title);
    for (const BlobField& f : fields) {
        std::string value = IsBinary(f) ? "<" + std::to_string(f.raw.size()) + " bytes>" : Utf8FromUtf16(f.value.c_str());
        std::printf("  %s: %s\n", Utf8FromUtf16(f.name.c_str()).c_str(), value.c_str());
    }
}

void PrintText(const AudioSummary& a, const std::vector<BlobField>& tags, const std::vector<BlobField>& props) {
    std::printf("Audio info:\n  Format tag: %u\n  Channels: %u\n  Sample rate: %u\n  Bits per sample: %u\n"
                "  Bitrate: %u\n  Length: %llu ms\n  Data bytes: %llu\n",
                a.format.formatTag, a.format.channels, a.format.sampleRate, a.format.bitsPerSample, a.bitrate,
                (unsigned long long)a.lengthMs, (unsigned long long)a.dataBytes);
    PrintFields("Tags", tags);
    PrintFields("Properties", props);
}

}  // namespace

int CommandInfo(HostSession& session) {
    bool json = false;
    std::vector<std::string> positional;
    for (const std::string& a : session.args) {
        if (a == "--json") json = true;
        else positional.push_back(a);
    }
    if (positional.size() != 1) {
        std::fputs("usage: info [--json] INPUT\n", stderr);
        return 2;
    }
    void* decoder = session.module.Create(&session.logs);
    if (!decoder) return ReportFailure(session, "Create failed");
    const std::u16string path = Utf16FromUtf8(positional[0]);
    OpenParams op{};
    op.path = path.c_str();
    op.flags = OPEN_AUDIOINFO | OPEN_TAGS | OPEN_PROPERTIES;
    if (!session.module.Open(decoder, &op)) {
        session.module.Destroy(decoder);
        return ReportFailure(session, "cannot open " + positional[0]);
    }
    AudioSummary a{PcmFormatFromRecord(op.audioInfo.format.bytes), op.audioInfo.bitrate, op.audioInfo.lengthMs,
                   op.audioInfo.dataBytes};
    std::vector<BlobField> tags, props;
    bool ok = ReadFieldBlob(op.tagBlob, op.tagBlobSize, tags) && ReadFieldBlob(op.propertyBlob, op.propertyBlobSize, props);
    session.module.Close(decoder);
    session.module.Destroy(decoder);
    if (!ok) ReportFailure(session, "a field list from the module is malformed");
    if (json) PrintJson(a, tags, props);
    else PrintText(a, tags, props);
    return ok ? ReportModuleErrors(session, positional[0]) : 1;
}
