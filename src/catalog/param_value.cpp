#include "catalog/param_value.h"

#include "catalog/replace.h"
#include "platform/text.h"

namespace silvar::catalog {
namespace {

constexpr std::string_view kTimesSign = "\xC3\x97";  // U+00D7 in UTF-8

// The typed sign, blanks around it or not, as the shown form " x ".
std::string TimesSignAsShown(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        if (utf8.substr(i, kTimesSign.size()) != kTimesSign) {
            out += utf8[i++];
            continue;
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += kTimesShown;
        i += kTimesSign.size();
        while (i < utf8.size() && utf8[i] == ' ') ++i;
    }
    return out;
}

}  // namespace

std::string ShownValue(std::string_view memoValue) {
    return ReplaceAllNoCase(memoValue, kTimesStored, kTimesShown);
}

std::string StoredValue(std::string_view shown) {
    return ReplaceAllNoCase(shown, kTimesShown, kTimesStored);
}

std::string StoredValueFromTyped(std::string_view utf8) {
    return StoredValue(text::Utf8ToCp1251(TimesSignAsShown(utf8)));
}

bool TypedValueFits(std::string_view utf8) { return text::FitsCp1251(TimesSignAsShown(utf8)); }

}  // namespace silvar::catalog
