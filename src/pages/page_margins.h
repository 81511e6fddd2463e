#pragma once
// The margins a page asks for when it is printed or saved as PDF: the
// margin of its style's @page rule (in the page itself or a style sheet it
// links), each side at least kLeastMarginMm. The browser view's PDF
// printing takes its margins from the program, not from the page's rule, so
// the program reads the rule here.
#include <string>
#include <string_view>

namespace silvar::pages {

inline constexpr double kLeastMarginMm = 10;

struct MarginsMm {
    double top = kLeastMarginMm, right = kLeastMarginMm, bottom = kLeastMarginMm,
           left = kLeastMarginMm;
    bool operator==(const MarginsMm&) const = default;
};

// The margin of the last @page rule of a style text that sets one ("margin:
// 15mm 12mm", one to four lengths in mm, cm, in, pt or px); false when none does.
bool PageRuleMargins(std::string_view css, MarginsMm& margins);

// The margins of a page's bytes and the style sheets it links, read from
// pageFolder (later rules win, as in the page); sides below the least raised to it.
MarginsMm PageMargins(std::string_view pageBytes, const std::string& pageFolder);

}  // namespace silvar::pages
