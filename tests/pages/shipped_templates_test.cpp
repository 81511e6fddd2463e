// The installation's templates (data/main): every placeholder stands only
// where it is meant, since the substitutions find their patterns in any
// letter case anywhere, inside words, markup and style alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "pages/catalog_fixture.h"
#include "pages/html_charset.h"
#include "pages/page_render.h"
#include "platform/text.h"

namespace silvar::pages {
namespace {

using silvar::testing::PhoneRow;
using silvar::testing::ProgramFolder;
using silvar::testing::ReadFile;
using silvar::testing::WriteFile;

std::string Shipped(const std::string& name) {
    return ReadFile(std::string(SILVAR_SOURCE_DIR) + "/data/main/" + name);
}

// Every placeholder a template is searched for, in the form it is written in.
std::vector<std::string> Placeholders() {
    std::vector<std::string> all{"phonename", "FIRM", "MODEL", "imagefilename"};
    for (const auto& p : catalog::Params()) all.push_back(p.key);
    return all;
}

bool IsWordByte(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Positions of the pattern in any letter case.
std::vector<size_t> FindAll(const std::string& text, const std::string& pattern) {
    std::string folded = text, p = pattern;
    for (auto& c : folded) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
    for (auto& c : p) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
    std::vector<size_t> at;
    for (size_t i = folded.find(p); i != std::string::npos; i = folded.find(p, i + 1))
        at.push_back(i);
    return at;
}

class ShippedTemplate : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedTemplate, PlaceholdersStandAloneInTheirOwnSpelling) {
    const std::string text = Shipped(GetParam());
    for (const auto& p : Placeholders()) {
        const auto hits = FindAll(text, p);
        for (size_t at : hits) {
            const std::string context = text.substr(at > 20 ? at - 20 : 0, p.size() + 40);
            EXPECT_EQ(text.compare(at, p.size(), p), 0) << p << " in another spelling: " << context;
            EXPECT_FALSE(at > 0 && IsWordByte(text[at - 1])) << p << " inside a word: " << context;
            EXPECT_FALSE(at + p.size() < text.size() && IsWordByte(text[at + p.size()]))
                << p << " inside a word: " << context;
        }
        if (p != "phonename") {
            EXPECT_EQ(hits.size(), 1u) << p << " in " << GetParam();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedTemplate, ::testing::Values("template.htm", "phone.inc"),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

TEST(ShippedPages, DeclareTheirCharacterSetAndAreWindows1251) {
    for (const char* name : {"template.htm", "report.htm", "index.htm"}) {
        const std::string text = Shipped(name);
        EXPECT_TRUE(DeclaresCharset(text)) << name;
        EXPECT_NE(text.find("charset=windows-1251"), std::string::npos) << name;
        // Valid Windows-1251 both ways (0x98 is the code page's one hole).
        EXPECT_EQ(text.find('\x98'), std::string::npos) << name;
        EXPECT_EQ(text::Utf8ToCp1251(text::Cp1251ToUtf8(text)), text) << name;
    }
}

TEST(ShippedPages, ReportHoldsTheFiveSlotsInOrder) {
    const std::string report = Shipped("report.htm");
    size_t last = 0;
    for (int k = 0; k < kReportSlots; ++k) {
        const auto hits = FindAll(report, ReportSlotMarker(k));
        ASSERT_EQ(hits.size(), 1u) << k;
        EXPECT_GT(hits[0], last);
        last = hits[0];
    }
}

// A record whose every value is distinct: after rendering, no placeholder is
// left, every value and caption is there, and nothing else changed size.
PhoneRow FullRecord() {
    std::vector<std::string> values;
    for (int n = 0; n < catalog::kParamCount; ++n)
        values.push_back("<i>v" + std::to_string(n) + "</i>");
    return {"Maker", "Phone", catalog::WriteParamsMemo(catalog::kParamCount, values), "GIF89a"};
}

void ExpectAllFilledIn(const std::string& page) {
    for (const auto& p : Placeholders())
        EXPECT_TRUE(FindAll(page, p).empty()) << p << " left in the page";
    for (int n = 0; n < catalog::kParamCount; ++n)
        EXPECT_NE(page.find("<i>v" + std::to_string(n) + "</i>"), std::string::npos) << n;
    EXPECT_NE(page.find("img/Maker_Phone.gif"), std::string::npos);
}

TEST(ShippedPages, ModelPageFillsEveryPlaceholder) {
    ProgramFolder folder(ProgramFolder::CatalogueRows());
    WriteFile(folder / "main/template.htm", Shipped("template.htm"));
    folder.Add(FullRecord());
    folder.tel.First();
    std::string photo;
    RenderModelPage(folder.tel, folder.pars, folder.path(), folder.TempPage(), photo);
    const std::string page = ReadFile(folder.TempPage());
    ExpectAllFilledIn(page);
    EXPECT_NE(page.find("<title>Maker Phone</title>"), std::string::npos);
    for (const auto& p : catalog::Params()) EXPECT_NE(page.find(p.caption), std::string::npos);
}

TEST(ShippedPages, ReportBlockFillsEveryPlaceholder) {
    ProgramFolder folder(ProgramFolder::CatalogueRows());
    WriteFile(folder / "main/phone.inc", Shipped("phone.inc"));
    WriteFile(folder / "main/report.htm", Shipped("report.htm"));
    folder.Add(FullRecord());
    ReportPhotos photos;
    int count = 0;
    ASSERT_EQ(
        AddModelToReport(folder.tel, folder.pars, folder.path(), photos, count, "Maker", "Phone"),
        ReportStep::Added);
    const std::string page = ReadFile(folder / "main/userreport.htm");
    ExpectAllFilledIn(page);
    EXPECT_EQ(page.find(ReportSlotMarker(0)), std::string::npos);
    EXPECT_NE(page.find(ReportSlotMarker(1)), std::string::npos);
}

}  // namespace
}  // namespace silvar::pages
