// libFuzzer target: parse -> fields -> frames -> write -> parse; what is written must read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tags/id3v2/fields_to_frames.h"
#include "tags/id3v2/frames_to_fields.h"
#include "tags/id3v2/id3_streams.h"
#include "tags/id3v2/id3_writer.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
}

// Frames of size 0 are written but, by the format, dropped again when read.
std::vector<const id3parser::frame*> framesThatSurvive(const id3parser::tag& t) {
    std::vector<const id3parser::frame*> out;
    for (const id3parser::frame& f : t.frames) {
        if (!f.body.empty()) out.push_back(&f);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    id3parser::parseCallback all;
    id3parser::tag t;
    try {
        id3parser::streamInMem in(data, size);
        id3parser::parse(t, in, all);
    } catch (const id3parser::parseError&) {
        return 0;
    }

    id3parser::fieldMap map;
    id3parser::framesToFields(t, map);

    // The header's revision byte is never read, so it picks the write options.
    const uint8_t knobs = size > 4 ? data[4] : 0;
    const id3parser::writeOptions options{uint8_t(knobs & 3), uint8_t(knobs & 4), uint8_t(knobs & 8)};
    id3parser::fieldsToFrames(t, map, options);

    id3parser::streamOutBuffer out;
    try {
        id3parser::write(t, out, size, (knobs & 16) ? 0 : 1024, (knobs & 32) ? 2 : 1);
    } catch (const id3parser::writeError&) {
        return 0;  // refusing a tag is allowed; writing one that reads back wrong is not
    }

    id3parser::tag back;
    try {
        id3parser::streamInMem in(out.data.data(), out.data.size());
        id3parser::parse(back, in, all);
    } catch (const id3parser::parseError&) {
        fail("the written tag does not parse");
    }
    if (back.version != t.version) fail("version");
    const std::vector<const id3parser::frame*> written = framesThatSurvive(t);
    if (back.frames.size() != written.size()) fail("frame count");
    for (size_t i = 0; i < written.size(); ++i) {
        if (back.frames[i].id != written[i]->id) fail("frame ID");
        if (back.frames[i].body != written[i]->body) fail("frame body");
    }
    return 0;
}
