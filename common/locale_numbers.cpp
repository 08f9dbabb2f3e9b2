// Digit grouping, decimal sign and sign placement by the user's number settings.
#include "common/locale_numbers.h"

#include <optional>
#include <string>

#include "common/registry.h"

namespace {

// Built at load; a static object, so that unloading the module frees nothing and leaks nothing.
std::optional<LocaleNumberFormat> processFormat;

// A text setting: cut to five units, the default when empty.
void LoadText(char16_t (&setting)[6], const char16_t* name) {
    XString value = RegReadInternational(name);
    if (value.IsEmpty()) return;
    int n = value.Length() < 5 ? value.Length() : 5;
    for (int i = 0; i < n; ++i) setting[i] = value.Data()[i];
    setting[n] = 0;
}

// Inserts the separator after every group of digits, counted from the right; never after a "-".
void GroupDigits(std::u16string& integer, const LocaleNumberSettings& settings) {
    const std::u16string separator = settings.thousandSeparator;
    if (separator.empty()) return;
    size_t group = 3, passed = 0;
    for (size_t i = integer.size(); i-- > 0;) {
        if (passed == group && integer[i] != u'-') {
            integer.insert(i + 1, separator);
            passed = 0;
            if (settings.threeThenTwo) group = 2;
        }
        ++passed;
    }
}

std::u16string PlaceNegativeSign(const std::u16string& digits, const LocaleNumberSettings& settings) {
    const std::u16string sign = settings.negativeSign;
    switch (settings.negativePattern) {
        case 0: return u"(" + digits + u")";
        case 2: return sign + u" " + digits;
        case 3: return digits + sign;
        case 4: return digits + u" " + sign;
        default: return sign + digits;  // 1 and any unknown pattern
    }
}

}  // namespace

LocaleNumberSettings LoadLocaleNumberSettings() {
    LocaleNumberSettings settings;
    XString negative = RegReadInternational(u"iNegNumber");
    if (!negative.IsEmpty()) settings.negativePattern = int32_t(negative.ToInt64());
    settings.threeThenTwo = RegReadInternational(u"sGrouping") == u"3;2;0";
    LoadText(settings.negativeSign, u"sNegativeSign");
    LoadText(settings.positiveSign, u"sPositiveSign");
    LoadText(settings.thousandSeparator, u"sThousand");
    LoadText(settings.decimalSign, u"sDecimal");
    return settings;
}

void ApplyLocaleNumberFormat(XString& text, const LocaleNumberSettings& settings) {
    std::u16string number(text.Data(), size_t(text.Length()));
    if (number.empty()) return;
    size_t point = number.find(u'.');
    std::u16string formatted = number.substr(0, point);
    GroupDigits(formatted, settings);
    if (point != std::u16string::npos) formatted += settings.decimalSign + number.substr(point + 1);
    if (formatted[0] == u'-')
        formatted = PlaceNegativeSign(formatted.substr(1), settings);
    else
        formatted.insert(0, settings.positiveSign);
    text = formatted.c_str();
}

const LocaleNumberSettings& LocaleNumberFormat::Settings() {
    platform::InitOnceExecuteOnce(
        &loaded,
        [](platform::INIT_ONCE*, void* self, void**) -> platform::BOOL {
            static_cast<LocaleNumberFormat*>(self)->settings = LoadLocaleNumberSettings();
            return 1;
        },
        this, nullptr);
    return settings;
}

void ApplyLocaleNumberFormat(XString& text) { ApplyLocaleNumberFormat(text, processFormat->Settings()); }

XString FormatNumberLocale(int64_t value) {
    XString text = XString::FromInt64(value);
    ApplyLocaleNumberFormat(text);
    return text;
}

void InitNumberFormatFlag() { processFormat.emplace(); }  // a load after an unload reads the settings anew
