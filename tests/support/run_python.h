// Runs Debian's Python on a script and collects what it prints, for comparisons with real codecs and tools.
#pragma once

#include <string>

// Runs a shell command and collects what it prints; false when it exits non-zero.
bool RunCommand(const std::string& command, std::string& output);
// Runs SONVALTRIX_PYTHON with the script text, feeding `input` on standard input.
// Answers false (with the output so far) when Python exits non-zero.
bool RunPython(const std::string& script, const std::string& input, std::string& output);
