// Temporary directories and whole-file helpers for tests.
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
// Windows has no mkdtemp: a random name, created exclusively, tried until one is new.
TempDir::TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / ("sonvaltrix-test-" + std::to_string(random()));
        std::error_code error;
        // A name already taken gives false, so only a directory made here is adopted; the
        // destructor deletes everything in it.
        if (std::filesystem::create_directory(candidate, error)) {
            // Forward slashes, to match the "/" that File() joins with.
            path = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no temporary directory could be created");
}
#else
TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sonvaltrix-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}
#endif

TempDir::~TempDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    // A missing file reads as an empty string, the same as an empty one.
    out << in.rdbuf();
    return out.str();
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
