// "tags": writes fields into a file's tags through the "IDTags" command, or deletes fields or
// whole tags through DeleteATag, as the host application does for the user.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/field_blob.h"
#include "host/file_check.h"
#include "host/session.h"
#include "host/text.h"

namespace {

const char kUsage[] =
    "usage: tags write FILE NAME=VALUE...   (NAME=@PATH: the bytes of PATH, for album art)\n"
    "       tags delete FILE [NAME...]      (no names: remove the whole tags)\n";

bool ReadBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// NAME=VALUE as a text field, NAME=@PATH as a binary one.
bool ParseField(const std::string& arg, BlobField& field) {
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        std::fprintf(stderr, "tags: not NAME=VALUE: %s\n", arg.c_str());
        return false;
    }
    field.name = Utf16FromUtf8(arg.substr(0, eq));
    std::string value = arg.substr(eq + 1);
    if (value.empty() || value[0] != '@') {
        field.value = Utf16FromUtf8(value);
        return true;
    }
    if (!ReadBytes(value.substr(1), field.raw)) {
        std::fprintf(stderr, "tags: cannot read %s\n", value.c_str() + 1);
        return false;
    }
    return true;
}

// Tags go only into files the module reads as audio, never into other files a path may name.
bool IsMpegAudio(HostSession& session, void* decoder, const std::u16string& path) {
    OpenParams op{};
    op.path = path.c_str();
    op.flags = OPEN_AUDIOINFO;
    const bool ok = session.module.Open(decoder, &op) != 0;
    session.module.Close(decoder);
    return ok;
}

int WriteTags(HostSession& session, void* decoder, const std::u16string& path,
              const std::vector<std::string>& args) {
    std::vector<BlobField> fields(args.size());
    for (size_t i = 0; i < args.size(); ++i)
        if (!ParseField(args[i], fields[i])) return 2;
    std::vector<uint8_t> blob = WriteFieldBlob(fields);
    CommandParams c{};
    c.text = path.c_str();
    c.blob = blob.data();
    c.blobSize = uint32_t(blob.size());
    if (session.module.Set(decoder, u"IDTags", &c)) return 0;
    return ReportFailure(session, "the module could not write the tags");
}

int DeleteTags(HostSession& session, void* decoder, const std::u16string& path,
               const std::vector<std::string>& names) {
    // Each name ends with a NUL, the list with an empty name; the empty name itself is "[Empty]".
    std::u16string list;
    for (const std::string& name : names) {
        list += name.empty() ? u"[Empty]" : Utf16FromUtf8(name);
        list += u'\0';
    }
    list += u'\0';
    if (session.module.DeleteATag(decoder, path.c_str(), names.empty() ? nullptr : list.c_str())) return 0;
    return ReportFailure(session, "the module could not delete the tags");
}

}  // namespace

int CommandTags(HostSession& session) {
    const auto& args = session.args;
    const bool write = args.size() >= 3 && args[0] == "write";
    const bool remove = args.size() >= 2 && args[0] == "delete";
    if (!write && !remove) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The module creates a missing file to tag it: a mistyped name would become a new file.
    const std::string why = WhyNotARegularFile(args[1]);
    if (!why.empty()) return ReportFailure(session, "cannot tag " + args[1] + ": " + why, 2);
    void* decoder = session.module.Create(&session.logs);
    if (!decoder) return ReportFailure(session, "Create failed");
    const std::u16string path = Utf16FromUtf8(args[1]);
    const std::vector<std::string> rest(args.begin() + 2, args.end());
    int rc = IsMpegAudio(session, decoder, path)
                 ? (write ? WriteTags(session, decoder, path, rest) : DeleteTags(session, decoder, path, rest))
                 : ReportFailure(session, "cannot read " + args[1] + " as MPEG audio (its tags are left alone)");
    session.module.Destroy(decoder);
    return rc == 0 ? ReportModuleErrors(session, args[1]) : rc;
}
