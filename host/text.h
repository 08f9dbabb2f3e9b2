// UTF-8 <-> UTF-16 conversion between the user's command line and the module's wide strings.
#pragma once

#include <string>

// Invalid sequences and unpaired surrogates become U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const char16_t* text);
