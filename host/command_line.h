// The program's arguments as UTF-8, with standard output ready for raw bytes.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv);
