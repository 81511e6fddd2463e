// The margins a page asks for in print: its @page rule, read from the page
// and the style sheets it links, never less than 10 mm.
#include "pages/page_margins.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace silvar::pages {
namespace {

using silvar::testing::TempDir;
using silvar::testing::WriteFile;

TEST(PageRuleMargins, TheRulesMarginInMillimetres) {
    struct Case {
        const char* css;
        bool found;
        MarginsMm margins;
    };
    const Case cases[] = {
        {"@page { margin: 15mm 12mm; }", true, {15, 12, 15, 12}},
        {"@page{margin:20mm}", true, {20, 20, 20, 20}},
        {"@page { margin: 1cm 2cm 3cm; }", true, {10, 20, 30, 20}},
        {"@page { margin: 1in 72pt 96px 0; }", true, {25.4, 25.4, 25.4, 0}},
        {"@PAGE { size: A4; MARGIN: 11MM }", true, {11, 11, 11, 11}},
        {"@page { margin-top: 30mm; }", false, {}},
        {"@page { margin: auto; }", false, {}},
        {"@page { margin: 1mm 2mm 3mm 4mm 5mm; }", false, {}},
        {"@page { margin: -5mm; }", false, {}},
        {"body { margin: 30mm }", false, {}},
        {"@page { margin: 12mm } @page { margin: 14mm }", true, {14, 14, 14, 14}},
        {"@page", false, {}},
    };
    for (const auto& c : cases) {
        MarginsMm m;
        EXPECT_EQ(PageRuleMargins(c.css, m), c.found) << c.css;
        if (!c.found) continue;
        EXPECT_NEAR(m.top, c.margins.top, 1e-9) << c.css;
        EXPECT_NEAR(m.right, c.margins.right, 1e-9) << c.css;
        EXPECT_NEAR(m.bottom, c.margins.bottom, 1e-9) << c.css;
        EXPECT_NEAR(m.left, c.margins.left, 1e-9) << c.css;
    }
}

TEST(PageMargins, FromTheLinkedStyleSheetRaisedToTheLeast) {
    TempDir dir;
    WriteFile(dir / "a.css", "@page { margin: 15mm 4mm; }");
    const std::string page = "<link rel=stylesheet href=\"a.css\"><p>x</p>";
    EXPECT_EQ(PageMargins(page, dir.path()), (MarginsMm{15, 10, 15, 10}));
    // The page's own style comes after its links and wins.
    EXPECT_EQ(PageMargins(page + "<style>@page { margin: 25mm }</style>", dir.path()),
              (MarginsMm{25, 25, 25, 25}));
    // Nothing said, or a style sheet that is not there: the least.
    EXPECT_EQ(PageMargins("<p>x</p>", dir.path()), MarginsMm{});
    EXPECT_EQ(PageMargins("<link href=\"gone.css\">", dir.path()), MarginsMm{});
    // The shipped style sheet asks for 15 mm above and below, 12 mm at the sides.
    EXPECT_EQ(
        PageMargins("<link href=\"silvar.css\">", std::string(SILVAR_SOURCE_DIR) + "/data/main"),
        (MarginsMm{15, 12, 15, 12}));
}

}  // namespace
}  // namespace silvar::pages
