// Reading, writing and atomically replacing the registry store file.
#include "platform/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"
#include "platform/last_error.h"
#include "platform/registry_value_types.h"

namespace platform::registry_store {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHeaderAnsi = "REGEDIT4";  // the older export: text in the ANSI code page
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr DWORD REG_MULTI_SZ = 7;

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; }

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool StartsWithFolded(std::u16string_view s, std::u16string_view prefix) {
    return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::u16string Decode(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::u16string text(size_t(n), u'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), text.data(), n);
    return text;
}

std::string EncodeUtf8(std::u16string_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

// Text values are stored as UTF-16LE units.
std::vector<uint8_t> UnitsToBytes(std::u16string_view units) {
    std::vector<uint8_t> bytes;
    for (char16_t u : units) {
        bytes.push_back(uint8_t(u & 0xFF));
        bytes.push_back(uint8_t(u >> 8));
    }
    return bytes;
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// REGEDIT4 keeps the bytes of text values in the ANSI code page; the store holds UTF-16LE.
std::vector<uint8_t> AnsiTextToUnits(const std::vector<uint8_t>& ansi) {
    std::string_view bytes(reinterpret_cast<const char*>(ansi.data()), ansi.size());
    return UnitsToBytes(Decode(bytes, CP_ACP));
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The whole of s must be 1 to maxDigits hex digits.
bool ParseHex(std::u16string_view s, size_t maxDigits, uint32_t& value) {
    if (s.empty() || s.size() > maxDigits) return false;
    value = 0;
    for (char16_t c : s) {
        int d = HexDigit(c);
        if (d < 0) return false;
        value = value << 4 | uint32_t(d);
    }
    return true;
}

// "aa,bb,..." with blanks allowed around each byte; nothing at all is no bytes.
bool ParseByteList(std::u16string_view list, std::vector<uint8_t>& data) {
    data.clear();
    list = Trim(list);
    if (list.empty()) return true;
    for (;;) {
        size_t comma = list.find(u',');
        uint32_t byte = 0;
        if (!ParseHex(Trim(list.substr(0, comma)), 2, byte)) return false;
        data.push_back(uint8_t(byte));
        if (comma == std::u16string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

// A quoted text with the escapes \\ and \"; pos starts on the opening quote and ends after the
// closing one.
bool ReadQuoted(std::u16string_view s, size_t& pos, std::u16string& text) {
    for (++pos; pos < s.size();) {
        char16_t c = s[pos++];
        if (c == u'"') return true;
        if (c == u'\\') {
            if (pos >= s.size() || (s[pos] != u'\\' && s[pos] != u'"')) return false;
            c = s[pos++];
        }
        text.push_back(c);
    }
    return false;
}

// The value after "=": "text", dword:, hex: or hex(type):.
bool ParseData(std::u16string_view s, bool ansi, DWORD& type, std::vector<uint8_t>& data) {
    if (!s.empty() && s[0] == u'"') {
        size_t pos = 0;
        std::u16string text;
        if (!ReadQuoted(s, pos, text) || !Trim(s.substr(pos)).empty()) return false;
        text.push_back(u'\0');
        type = REG_SZ;
        data = UnitsToBytes(text);
        return true;
    }
    if (StartsWithFolded(s, u"dword:")) {
        uint32_t v = 0;
        if (!ParseHex(s.substr(6), 8, v)) return false;
        type = REG_DWORD;
        data = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return true;
    }
    std::u16string_view list;
    if (StartsWithFolded(s, u"hex:")) {
        type = REG_BINARY;
        list = s.substr(4);
    } else if (StartsWithFolded(s, u"hex(")) {
        size_t close = s.find(u"):");
        if (close == std::u16string_view::npos || !ParseHex(s.substr(4, close - 4), 8, type)) return false;
        list = s.substr(close + 2);
    } else {
        return false;
    }
    if (!ParseByteList(list, data)) return false;
    if (ansi && IsTextType(type)) data = AnsiTextToUnits(data);
    return true;
}

class Parser {
public:
    Parser(Store& store, bool ansi) : store(store), ansi(ansi) {}

    void Line(std::u16string_view line, size_t number) {
        line = Trim(line);
        if (line.empty() || line[0] == u';') return;
        const char* why = line[0] == u'['              ? Section(line)
                          : line[0] == u'"' || line[0] == u'@' ? ValueLine(line)
                                                            : "neither a key nor a value";
        if (why && store.problem.empty()) store.problem = "line " + std::to_string(number) + ": " + why;
    }

private:
    Store& store;
    bool ansi;
    size_t current = SIZE_MAX;  // index of the key that values go to

    const char* Section(std::u16string_view line) {
        if (line.back() != u']') return "a key without its closing ]";
        std::u16string_view path = line.substr(1, line.size() - 2);
        if (path.empty() || path[0] == u'-') return "not a key that can be stored";
        while (path.size() > 1 && path.back() == u'\\') path.remove_suffix(1);
        for (current = 0; current < store.keys.size(); ++current)
            if (SameName(store.keys[current].path, path)) return nullptr;
        store.keys.push_back({std::u16string(path), {}});
        return nullptr;
    }

    const char* ValueLine(std::u16string_view line) {
        if (current == SIZE_MAX) return "a value before the first key";
        Value value;
        size_t pos = 1;  // after "@", the default value
        if (line[0] == u'"') {
            pos = 0;
            if (!ReadQuoted(line, pos, value.name)) return "a value name without its closing quote";
        }
        std::u16string_view rest = Trim(line.substr(pos));
        if (rest.empty() || rest[0] != u'=') return "a value name without =";
        if (!ParseData(Trim(rest.substr(1)), ansi, value.type, value.data)) return "a value that cannot be read";
        Key& key = store.keys[current];
        if (Value* old = FindValue(key, value.name))
            *old = std::move(value);  // a later line wins, as on import
        else
            key.values.push_back(std::move(value));
        return nullptr;
    }
};

// A text that a "..." value can hold: whole units ending in its one NUL, no line break, and
// no lone surrogate (UTF-8 cannot carry it).
bool AsQuotedText(const std::vector<uint8_t>& data, std::u16string& text) {
    if (data.size() < 2 || data.size() % 2 != 0) return false;
    text.clear();
    for (size_t i = 0; i + 2 < data.size(); i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
    if (data[data.size() - 2] != 0 || data.back() != 0 || text.find(u'\0') != std::u16string::npos) return false;
    return CanStoreName(text);
}

void AppendQuoted(std::u16string& out, std::u16string_view text) {
    out += u'"';
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') out += u'\\';
        out += c;
    }
    out += u'"';
}

void AppendAscii(std::u16string& out, const char* text) {
    while (*text) out += char16_t(*text++);
}

void AppendData(std::u16string& out, const Value& value) {
    char buffer[16];
    std::u16string text;
    if (value.type == REG_DWORD && value.data.size() == 4) {
        uint32_t v = uint32_t(value.data[0]) | uint32_t(value.data[1]) << 8 | uint32_t(value.data[2]) << 16 |
                     uint32_t(value.data[3]) << 24;
        std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
        AppendAscii(out, buffer);
        return;
    }
    if (value.type == REG_SZ && AsQuotedText(value.data, text)) {
        AppendQuoted(out, text);
        return;
    }
    if (value.type == REG_BINARY)
        std::snprintf(buffer, sizeof buffer, "hex:");
    else
        std::snprintf(buffer, sizeof buffer, "hex(%x):", unsigned(value.type));
    AppendAscii(out, buffer);
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i ? ",%02x" : "%02x", value.data[i]);
        AppendAscii(out, buffer);
    }
}

// Folder of a file path; "." for a bare name.
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

DWORD ErrorFromErrno() { return Win32ErrorFromErrno(errno); }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates the folder and the folders above it that are missing.
DWORD MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        std::string part = folder.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && !IsFolder(part)) return ErrorFromErrno();
        if (slash == std::string::npos) return ERROR_SUCCESS;
    }
}

DWORD LoadFile(const std::string& path, Store& store) {
    store = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : ErrorFromErrno();  // no file: an empty store
    std::string bytes;
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            DWORD code = ErrorFromErrno();
            ::close(fd);
            return code;
        }
        if (n == 0) break;
        bytes.append(chunk, size_t(n));
    }
    ::close(fd);
    store = ParseStore(bytes);
    return ERROR_SUCCESS;
}

bool WriteAll(int fd, const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Writes the new store beside the old one and renames it over it; a failure leaves the old
// file as it was and no temporary file behind.
DWORD SaveFile(const std::string& path, const std::string& bytes) {
    std::string folder = FolderOf(path);
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno();
    struct stat old {};
    bool ok = (::stat(path.c_str(), &old) != 0 || ::fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, bytes) &&
              ::fsync(fd) == 0;
    DWORD code = ok ? ERROR_SUCCESS : ErrorFromErrno();
    if (::close(fd) != 0 && ok) ok = false, code = ErrorFromErrno();
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false, code = ErrorFromErrno();
    if (!ok) {
        ::unlink(temp.c_str());
        return code;
    }
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // makes the rename itself durable
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return ERROR_SUCCESS;
}

// The lock file beside the store serialises changes across processes and threads.
class StoreLock {
public:
    ~StoreLock() {
        if (fd >= 0) ::close(fd);
    }
    DWORD Acquire(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return ErrorFromErrno();
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return ErrorFromErrno();
        return ERROR_SUCCESS;
    }

private:
    int fd = -1;
};

}  // namespace

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool CanStoreName(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\n' || c == u'\r') return false;
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            ++i;
        else if (IsHighSurrogate(c) || IsLowSurrogate(c))
            return false;
    }
    return true;
}

Store ParseStore(std::string_view bytes) {
    Store store;
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
    std::string_view first = bytes.substr(0, bytes.find('\n'));
    while (!first.empty() && (first.back() == '\r' || first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
    bool ansi = first == kHeaderAnsi;
    if (!ansi && first != kHeader) {
        if (bytes.find_first_not_of(" \t\r\n") != std::string_view::npos)
            store.problem = "line 1: not a registry file (the first line must be \"" + std::string(kHeader) + "\")";
        return store;
    }
    if (bytes.size() > INT_MAX) {
        store.problem = "the file is too large";
        return store;
    }
    std::u16string text = Decode(bytes, ansi ? CP_ACP : CP_UTF8);
    if (!ansi && EncodeUtf8(text) != bytes) store.problem = "the file is not UTF-8 text";

    Parser parser(store, ansi);
    size_t headerEnd = text.find(u'\n');
    std::u16string_view rest = headerEnd == std::u16string::npos ? u"" : std::u16string_view(text).substr(headerEnd + 1);
    for (size_t number = 2; !rest.empty();) {
        size_t first = number;
        std::u16string logical;
        // A line ending in "\" goes on in the next one (long hex lists are exported so).
        for (bool goesOn = true; goesOn && !rest.empty(); ++number) {
            size_t end = rest.find(u'\n');
            std::u16string_view line = Trim(rest.substr(0, end));
            rest.remove_prefix(end == std::u16string_view::npos ? rest.size() : end + 1);
            bool comment = logical.empty() && !line.empty() && line[0] == u';';
            goesOn = !comment && !line.empty() && line.back() == u'\\';
            if (goesOn) line.remove_suffix(1);
            logical += line;
        }
        parser.Line(logical, first);
    }
    return store;
}

std::string FormatStore(const Store& store) {
    std::u16string out;
    AppendAscii(out, kHeader.data());
    out += u"\n\n";
    for (const Key& key : store.keys) {
        out += u'[';
        out += key.path;
        out += u"]\n";
        for (const Value& value : key.values) {
            if (value.name.empty())
                out += u'@';
            else
                AppendQuoted(out, value.name);
            out += u'=';
            AppendData(out, value);
            out += u'\n';
        }
        out += u'\n';
    }
    return EncodeUtf8(out);
}

Key* FindKey(Store& store, std::u16string_view path) {
    for (Key& key : store.keys)
        if (SameName(key.path, path)) return &key;
    return nullptr;
}

bool KeyExists(const Store& store, std::u16string_view path) {
    if (path.find(u'\\') == std::u16string_view::npos) return true;  // a root
    for (const Key& key : store.keys) {
        std::u16string_view p(key.path);
        if (p.size() >= path.size() && SameName(p.substr(0, path.size()), path) &&
            (p.size() == path.size() || p[path.size()] == u'\\'))
            return true;
    }
    return false;
}

void AddKey(Store& store, std::u16string_view path) {
    for (size_t slash = path.find(u'\\'); slash != std::u16string_view::npos; slash = path.find(u'\\', slash + 1)) {
        std::u16string_view above = path.substr(0, slash);
        if (above.find(u'\\') != std::u16string_view::npos && !KeyExists(store, above))
            store.keys.push_back({std::u16string(above), {}});
    }
    if (!FindKey(store, path)) store.keys.push_back({std::u16string(path), {}});
}

Value* FindValue(Key& key, std::u16string_view name) {
    for (Value& value : key.values)
        if (SameName(value.name, name)) return &value;
    return nullptr;
}

std::string StorePath() {
    const char* store = std::getenv("SONVALTRIX_REGISTRY");
    if (store && *store) return store;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/sonvaltrix/registry.reg";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/sonvaltrix/registry.reg";
    return {};
}

DWORD ReadStore(Store& store) {
    std::string path = StorePath();
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    return LoadFile(path, store);
}

DWORD ChangeStore(const std::function<DWORD(Store&)>& change) {
    std::string path = StorePath();
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    if (char* real = ::realpath(path.c_str(), nullptr)) {  // keep a linked store a link
        path = real;
        std::free(real);
    }
    DWORD code = MakeFolders(FolderOf(path));
    StoreLock lock;
    if (code == ERROR_SUCCESS) code = lock.Acquire(path + ".lock");
    Store store;
    if (code == ERROR_SUCCESS) code = LoadFile(path, store);
    if (code == ERROR_SUCCESS && !store.problem.empty()) code = ERROR_BADDB;
    if (code == ERROR_SUCCESS) code = change(store);
    if (code == ERROR_SUCCESS) code = SaveFile(path, FormatStore(store));
    return code;
}

}  // namespace platform::registry_store
