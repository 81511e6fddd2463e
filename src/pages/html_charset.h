#pragma once
// Whether an HTML file names its own character set. The browser view guesses
// the code page of a page that does not, and guesses short Cyrillic texts
// wrong, so such pages are handed to it as Windows-1251 explicitly.
#include <string>
#include <string_view>

namespace silvar::pages {

// True for a byte order mark, or a <meta> tag (any letter case) that carries
// a charset: <meta charset="..."> or <meta http-equiv=... content="...;
// charset=...">.
bool DeclaresCharset(std::string_view html);

// The character set the page names that way, in lower case as written
// ("windows-1251", "utf-8"); "utf-8", "utf-16le" or "utf-16be" for a byte
// order mark; empty when it names none.
std::string DeclaredCharset(std::string_view html);

}  // namespace silvar::pages
