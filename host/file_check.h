// What the host checks before it hands a path to the module.
#pragma once

#include <string>

// Why path is not an existing regular file ("no such file", "not a regular file"), or empty.
std::string WhyNotARegularFile(const std::string& path);
