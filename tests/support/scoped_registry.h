// A registry store of the test's own: SONVALTRIX_REGISTRY points into a fresh folder while it lives.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>

#include "support/temp_dir.h"

class ScopedRegistry {
public:
    // The store starts as this file text; an empty text leaves the file missing.
    explicit ScopedRegistry(const std::string& text = "") : path(dir.File("registry.reg")) {
        if (const char* old = std::getenv("SONVALTRIX_REGISTRY")) saved = old;
        setenv("SONVALTRIX_REGISTRY", path.c_str(), 1);
        if (!text.empty()) WriteWholeFile(path, text);
    }
    ~ScopedRegistry() { setenv("SONVALTRIX_REGISTRY", saved.c_str(), 1); }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    const std::string& Path() const { return path; }
    const TempDir& Folder() const { return dir; }
    std::string Text() const { return ReadWholeFile(path); }
    void Write(const std::string& text) const { WriteWholeFile(path, text); }

private:
    TempDir dir;
    std::string path;
    std::string saved;
};

// A store file of one key (below HKEY_CURRENT_USER) with the given value lines.
inline std::string RegistryFile(const std::string& key, std::initializer_list<std::string> valueLines) {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" + key + "]\n";
    for (const std::string& line : valueLines) text += line + "\n";
    return text;
}
