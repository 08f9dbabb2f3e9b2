// Python runner for tests: script and input go through temporary files, stdout comes back.
#include "support/run_python.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>

#ifdef _WIN32
// A Windows program under Wine can start a Linux program but not wait for it: the tests that
// compare with Linux tools are Linux-only, and these answer failure if called.
bool RunCommand(const std::string&, std::string& output) {
    output = "no Linux tools from a Windows test";
    return false;
}

bool RunPython(const std::string&, const std::string&, std::string& output) { return RunCommand({}, output); }
#else
namespace {

std::string WriteTemp(const std::string& content, const char* suffix) {
    std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/sonvaltrix-py-XXXXXX" + suffix;
    int fd = mkstemps(path.data(), int(std::string(suffix).size()));
    if (fd < 0) return {};
    ::close(fd);
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

}  // namespace

bool RunCommand(const std::string& command, std::string& output) {
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool RunPython(const std::string& script, const std::string& input, std::string& output) {
    output.clear();
    std::string scriptPath = WriteTemp(script, ".py");
    std::string inputPath = WriteTemp(input, ".in");
    if (scriptPath.empty() || inputPath.empty()) return false;
    bool ok = RunCommand(std::string(SONVALTRIX_PYTHON) + " " + scriptPath + " < " + inputPath, output);
    std::remove(scriptPath.c_str());
    std::remove(inputPath.c_str());
    return ok;
}
#endif
