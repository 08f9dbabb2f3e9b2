// Lines for the user on stderr. A Windows console takes wide text, which shows every character
// whatever its code page; redirected (and on Linux) the line goes out as UTF-8 bytes.
#pragma once

#include <string>

void PrintErrorLine(const std::string& utf8);
