#pragma once
// A parameter value between the memo and a box a user types into: the memo
// holds the multiplication sign of sizes and resolutions as a character
// reference, the boxes show and take it as " x ". The editor's fields and the
// search's criteria boxes follow the same rule, so a value typed, listed,
// searched and shown is one value. Texts are Windows-1251 unless said.
#include <string>
#include <string_view>

namespace silvar::catalog {

inline constexpr std::string_view kTimesStored = "&#215;";
inline constexpr std::string_view kTimesShown = " x ";

// A memo value as a box shows it: "&#215;" (any letter case) -> " x ".
std::string ShownValue(std::string_view memoValue);
// A box's text as the memo holds it: " x " (any letter case) -> "&#215;".
std::string StoredValue(std::string_view shown);

// A value typed in UTF-8, as the memo holds it: the sign "×" itself (which
// Windows-1251 lacks), with or without blanks around it, and " x " become
// "&#215;"; the rest is converted to Windows-1251. Throws TextError for
// any other character the code page lacks.
std::string StoredValueFromTyped(std::string_view utf8);

// Whether the typed UTF-8 text can be stored: every character fits
// Windows-1251 once the sign "×" is taken as "&#215;".
bool TypedValueFits(std::string_view utf8);

}  // namespace silvar::catalog
