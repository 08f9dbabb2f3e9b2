// UTF-16 text of an ASCII test path, for the char16_t file calls.
#pragma once

#include <string>

inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
