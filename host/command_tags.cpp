// "tags": writes fields into a file's tags through the "IDTags" command, or deletes fields or
// whole tags through DeleteATag, as the host application does for the user.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/console.h"
#include "host/field_blob.h"
#include "host/file_check.h"
#include "host/host_file.h"
#include "host/session.h"
#include "host/text.h"
#include "platform/file_system.h"

namespace {

const char kUsage[] =
    "usage: tags write FILE NAME=VALUE...   (NAME=@PATH: the bytes of PATH, for album art)\n"
    "       tags delete FILE [NAME...]      (no names: remove the whole tags)\n";

// A file's size and last write, to tell whether a command changed it: a directory query, which
// also answers for a file that another program holds locked.
bool Fingerprint(const std::string& path, std::pair<uint64_t, uint64_t>& print) {
    platform::WIN32_FIND_DATAW found{};
    const platform::HANDLE search = platform::FindFirstFileW(Utf16FromUtf8(path).c_str(), &found);
    if (!platform::IsValidHandle(search)) return false;
    platform::FindClose(search);
    print = {uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow,
             uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32 | found.ftLastWriteTime.dwLowDateTime};
    return true;
}

// NAME=VALUE as a text field, NAME=@PATH as a binary one.
bool ParseField(const std::string& arg, BlobField& field) {
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        PrintErrorLine("tags: not NAME=VALUE: " + arg);
        return false;
    }
    field.name = Utf16FromUtf8(arg.substr(0, eq));
    std::string value = arg.substr(eq + 1);
    if (value.empty() || value[0] != '@') {
        field.value = Utf16FromUtf8(value);
        return true;
    }
    std::string why;
    if (!ReadWholeFile(value.substr(1), field.raw, why)) {
        PrintErrorLine("tags: cannot read " + value.substr(1) + ": " + why);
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
    // The module answers 1 for a delete on a file it could not open (read-only, locked): the
    // module's lines then tell why nothing changed, not that the file may be damaged.
    std::pair<uint64_t, uint64_t> before, after;
    const bool printed = remove && Fingerprint(args[1], before);
    int rc = IsMpegAudio(session, decoder, path)
                 ? (write ? WriteTags(session, decoder, path, rest) : DeleteTags(session, decoder, path, rest))
                 : ReportFailure(session, "cannot read " + args[1] + " as MPEG audio (its tags are left alone)");
    session.module.Destroy(decoder);
    if (rc != 0) return rc;
    if (printed && Fingerprint(args[1], after) && after == before)
        return ReportIfModuleErrors(session, "nothing was deleted: " + args[1] + " is as it was");
    return ReportModuleErrors(session, args[1]);
}
