// "query": asks the module's Get, either one key or every table it offers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/session.h"
#include "host/text.h"

namespace {

// The host's own vocabulary of query keys, and how each one is walked.
enum class Walk { Once, ByIndex, ByIndexAndChoice };

struct QueryKey {
    const char* key;
    Walk walk;
};

constexpr QueryKey kQueryKeys[] = {
    {"Decodes", Walk::ByIndex},
    {"StreamingDecodes", Walk::ByIndex},
    {"Decoder Description", Walk::Once},
    {"Property Elements", Walk::Once},
    {"Default Property Elements", Walk::Once},
    {"ID Tag Options", Walk::ByIndexAndChoice},
    {"Options", Walk::ByIndexAndChoice},
};

// Control characters inside a result (the CR between property names) would break the
// one-line-per-entry output, so they are shown escaped.
std::string Printable(const char16_t* text) {
    std::string out;
    for (char c : Utf8FromUtf16(text)) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out;
}

// One Get; on success the results that the module filled, tab-separated.
bool Ask(HostSession& session, void* decoder, const std::u16string& key, uint32_t index, uint32_t choice,
         std::string& results) {
    QueryParams q{};
    q.index = index;
    q.choice = choice;
    if (!session.module.Get(decoder, key.c_str(), &q)) return false;
    results.clear();
    for (const char16_t* r : {q.result1, q.result2, q.result3}) {
        if (!r) continue;
        if (!results.empty()) results += '\t';
        results += Printable(r);
    }
    return true;
}

void WalkAll(HostSession& session, void* decoder) {
    std::string results;
    for (const QueryKey& k : kQueryKeys) {
        const std::u16string key = Utf16FromUtf8(k.key);
        if (k.walk == Walk::Once) {
            if (Ask(session, decoder, key, 0, 0, results)) std::printf("%s\t%s\n", k.key, results.c_str());
            continue;
        }
        for (uint32_t index = 0;; ++index) {
            if (k.walk == Walk::ByIndex) {
                if (!Ask(session, decoder, key, index, 0, results)) break;
                std::printf("%s\t%u\t%s\n", k.key, index, results.c_str());
                continue;
            }
            uint32_t choice = 0;
            for (; Ask(session, decoder, key, index, choice, results); ++choice)
                std::printf("%s\t%u\t%u\t%s\n", k.key, index, choice, results.c_str());
            if (choice == 0) break;
        }
    }
}

bool ParseU32(const std::string& text, uint32_t& value) {
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno || *end || v > 0xFFFFFFFFull) return false;
    value = uint32_t(v);
    return true;
}

}  // namespace

int CommandQuery(HostSession& session) {
    const auto& args = session.args;
    uint32_t index = 0, choice = 0;
    if (args.size() > 3 || (args.size() > 1 && !ParseU32(args[1], index)) ||
        (args.size() > 2 && !ParseU32(args[2], choice))) {
        std::fprintf(stderr, "usage: query [KEY [INDEX [CHOICE]]]  (INDEX and CHOICE: 0 to 4294967295)\n");
        return 2;
    }
    void* decoder = session.module.Create(&session.logs);
    if (!decoder) {
        std::fprintf(stderr, "Create failed\n");
        return 1;
    }
    int rc = 0;
    if (args.empty()) {
        WalkAll(session, decoder);
    } else {
        std::string results;
        if (Ask(session, decoder, Utf16FromUtf8(args[0]), index, choice, results)) {
            std::printf("%s\n", results.c_str());
        } else {
            std::fprintf(stderr, "the module answered 0\n");
            rc = 1;
        }
    }
    session.module.Destroy(decoder);
    return rc;
}
