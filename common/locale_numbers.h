// Whole numbers formatted by the user's number settings (grouping, separators, signs).
#pragma once

#include <cstdint>

#include "common/xstring.h"
#include "platform/sync.h"

// The settings from HKEY_CURRENT_USER "Control Panel\International"; each text holds at most
// five units and its NUL.
struct LocaleNumberSettings {
    int32_t negativePattern = 1;  // "iNegNumber": 0 (1), 1 -1, 2 - 1, 3 1-, 4 1 -
    bool threeThenTwo = false;    // "sGrouping" of exactly "3;2;0": 12,34,567
    char16_t negativeSign[6] = u"-";
    char16_t positiveSign[6] = u"";
    char16_t thousandSeparator[6] = u"";
    char16_t decimalSign[6] = u".";
};

// Reads the settings now; a missing or empty value keeps its default.
LocaleNumberSettings LoadLocaleNumberSettings();

// Formats a decimal number text (optional "-", digits, optional "." and digits) in place.
void ApplyLocaleNumberFormat(XString& text, const LocaleNumberSettings& settings);

// Settings loaded at their first use, once even when several threads need them at the same
// time, and none of them sees the settings before they are complete.
class LocaleNumberFormat {
public:
    const LocaleNumberSettings& Settings();

private:
    platform::INIT_ONCE loaded{};
    LocaleNumberSettings settings;
};

// By the process-wide settings, read at the first formatted number and kept for the process.
void ApplyLocaleNumberFormat(XString& text);
XString FormatNumberLocale(int64_t value);

// Process-wide: run at load, before anything is formatted.
void InitNumberFormatFlag();
