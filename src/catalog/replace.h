#pragma once
// ReplaceAllNoCase: the one text-substitution primitive of the program.
#include <string>
#include <string_view>

namespace silvar::catalog {

// Every occurrence of pattern in text (Windows-1251 bytes) replaced, letters
// compared without case (Latin, Cyrillic, Ё/ё and the code page's other
// Cyrillic letters). Searching goes on after each inserted replacement, so
// the replacement is never searched again by the same call. An empty pattern
// changes nothing.
std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern,
                             std::string_view replacement);

// In-place form for long chains of substitutions over one page.
void ReplaceAllNoCaseIn(std::string& text, std::string_view pattern, std::string_view replacement);

}  // namespace silvar::catalog
