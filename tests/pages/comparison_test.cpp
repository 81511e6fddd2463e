// The comparison of the report's models: its rows and marks for a table of
// report contents, the two rendered views and their links, the shipped
// template filled whole, a model taken out of the report with its photo, and
// which commands each shown page allows.
#include "pages/comparison.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "pages/catalog_fixture.h"
#include "platform/errors.h"

namespace silvar::pages {
namespace {

using silvar::testing::ProgramFolder;
using silvar::testing::ReadFile;
using silvar::testing::W;
using silvar::testing::WriteFile;
namespace fs = std::filesystem;

TEST(CompareRows, MarksRowsWhoseShownValuesDiffer) {
    struct Case {
        const char* name;
        std::vector<std::string> values;  // one parameter, per model
        bool differs;
    };
    const Case cases[] = {
        {"equal", {"84 g", "84 g", "84 g"}, false},
        {"different", {"84 g", "85 g"}, true},
        {"one missing", {"84 g", ""}, true},
        {"both missing", {"", ""}, false},
        {"blanks at the ends", {" 84 g", "84 g  "}, false},
        {"blanks inside count", {"84  g", "84 g"}, true},
        {"the sign as the page shows it", {"84&#215;45", "84 x 45"}, false},
        {"letter case counts", {"Da", "da"}, true},
        {"one model", {"x"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> models;
        for (const auto& v : c.values) models.push_back({"same", v});
        const auto rows = CompareRows(models);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_FALSE(rows[0].differs);
        EXPECT_EQ(rows[1].param, 1);
        EXPECT_EQ(rows[1].values, c.values);  // as stored: the page shows them so
        EXPECT_EQ(rows[1].differs, c.differs);
    }
    // A model whose memo ends early has empty values for the rest.
    const auto rows = CompareRows({{"a", "b"}, {"a"}});
    EXPECT_TRUE(rows[1].differs);
    EXPECT_EQ(rows[1].values[1], "");
}

TEST(CompareRows, RemoveLinksCarryTheSlot) {
    for (int k = 0; k < kReportSlots; ++k) EXPECT_EQ(RemoveLinkSlot(RemoveLink(k)), k);
    for (const char* bad : {"silvar:remove-from-report?slot=5", "silvar:remove-from-report?slot=",
                            "silvar:remove-from-report?slot=1x", "file:///x", "silvar:other"})
        EXPECT_EQ(RemoveLinkSlot(bad), std::nullopt) << bad;
}

TEST(CompareRows, CommandsFollowTheShownPage) {
    EXPECT_EQ(CommandsFor(ShownPage::ModelPage, 0),
              (PageCommands{true, true, true, true, true, false}));
    EXPECT_EQ(CommandsFor(ShownPage::ModelPage, 2),
              (PageCommands{true, true, true, true, true, true}));
    EXPECT_EQ(CommandsFor(ShownPage::Comparison, 3),
              (PageCommands{true, true, true, true, false, true}));
    // The report prints and saves once it holds a model; with two it offers the comparison.
    EXPECT_EQ(CommandsFor(ShownPage::Report, 0), PageCommands{});
    EXPECT_EQ(CommandsFor(ShownPage::Report, 1),
              (PageCommands{true, true, true, true, false, false}));
    EXPECT_EQ(CommandsFor(ShownPage::Report, 2),
              (PageCommands{true, true, true, true, false, true}));
    EXPECT_EQ(CommandsFor(ShownPage::Other, 5), PageCommands{});
}

const char* const kTemplate =
    "<h1>cmpcount</h1>[cmpswitch]{rows cmprows}<caps><!--cmp:captions--></caps><!--cmp:models-->"
    "<!--cmp:model-->(FIRM|MODEL|imagefilename|AAA|cmpremove:<!--cmp:cells-->)<!--/cmp:model-->"
    "<!--cmp:caption-->{cmpmark:cmptext}<!--/cmp:caption-->"
    "<!--cmp:value-->{cmpmark:cmptext}<!--/cmp:value-->"
    "<!--cmp:group-->/cmptext/<!--/cmp:group-->";

class Comparison : public ::testing::Test {
protected:
    Comparison() : folder({{0, "AAA"}, {1, "BBB"}, {2, "CCC"}}) {
        WriteFile(folder / "main/compare.htm", kTemplate);
        WriteFile(folder / "main/phone.inc", "[MODEL]");
        WriteFile(folder / "main/report.htm",
                  "R<!--phone0--><!--phone1--><!--phone2--><!--phone3--><!--phone4-->");
        folder.Add({"F", "a", "0:x|1:1|2:" + W("84&#215;45") + "|", "GIF-a"});
        folder.Add({"F", "b", "0:x|1:2|2:84 x 45 |", "GIF-b"});
        folder.Add({"G", "c", "0:y|1:1|2:|", "GIF-c"});
    }
    std::string All() { return ReadFile(folder / "main/usercompare.htm"); }
    std::string Diff() { return ReadFile(folder / "main/usercomparediff.htm"); }
    ProgramFolder folder;
};

TEST_F(Comparison, TwoViewsLinkEachOtherAndMarkTheDifferingRows) {
    RenderComparison(folder.tel, folder.pars, folder.path(), {{"F", "a"}, {"F", "b"}});
    const std::string group = "/" + W("Общие сведения") + "/";
    const std::string caps = group + "{:" + W("Стандарт") + "}{df:" + W("Год выпуска") +
                             "}{:" + W("Уровень излучения (SAR)") + "}";
    EXPECT_EQ(
        All(),
        "<h1>2</h1>[<b class=\"on\">" + W("все параметры") +
            "</b> <a href=\"usercomparediff.htm\">" + W("только различия") + "</a>]{rows 6}<caps>" +
            caps + "</caps>" +
            "(F|a|img/F_a.gif|x|silvar:remove-from-report?slot=0://{:x}{df:1}{:" + W("84&#215;45") +
            "})" + "(F|b|img/F_b.gif|x|silvar:remove-from-report?slot=1://{:x}{df:2}{:84 x 45 })");
    EXPECT_EQ(Diff(), "<h1>2</h1>[<a href=\"usercompare.htm\">" + W("все параметры") +
                          "</a> <b class=\"on\">" + W("только различия") + "</b>]{rows 4}<caps>" +
                          group + "{df:" + W("Год выпуска") + "}</caps>" +
                          "(F|a|img/F_a.gif|x|silvar:remove-from-report?slot=0://{df:1})" +
                          "(F|b|img/F_b.gif|x|silvar:remove-from-report?slot=1://{df:2})");
    EXPECT_EQ(ReadFile(folder.Photo("a")), "GIF-a");
    EXPECT_EQ(ReadFile(folder.Photo("b")), "GIF-b");
}

// A memo another tool wrote with a character Windows-1251 has not: the
// comparison shows it as the model's page does, and compares it.
TEST_F(Comparison, AForeignMemoIsShownAndCompared) {
    folder.StoreForeignMemo("F", "b", "0:M\xC3\xBCller|1:1|2:|");
    RenderComparison(folder.tel, folder.pars, folder.path(), {{"F", "a"}, {"F", "b"}});
    EXPECT_NE(All().find("(F|b|img/F_b.gif|M&#252;ller|silvar:remove-from-report?slot=1://"
                         "{df:M&#252;ller}{:1}"),
              std::string::npos)
        << All();
}

TEST_F(Comparison, TemplateWithoutAFragmentOrAModelGoneIsAnError) {
    WriteFile(folder / "main/compare.htm", "<!--cmp:model-->x<!--/cmp:model-->");
    try {
        RenderComparison(folder.tel, folder.pars, folder.path(), {{"F", "a"}});
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("compare.htm"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("<!--cmp:caption-->"), std::string::npos) << e.what();
    }
    fs::remove(folder / "main/compare.htm");
    EXPECT_THROW(RenderComparison(folder.tel, folder.pars, folder.path(), {{"F", "a"}}), Error);
    WriteFile(folder / "main/compare.htm", kTemplate);
    EXPECT_THROW(RenderComparison(folder.tel, folder.pars, folder.path(), {{"F", "zz"}}), Error);
}

TEST_F(Comparison, ModelTakenOutOfTheReportLosesItsPhotoUnlessShared) {
    ReportPhotos photos;
    int count = 0;
    std::vector<ReportModel> models;
    for (const char* m : {"a", "b", "a", "c"}) {
        const std::string maker = std::string(m) == "c" ? "G" : "F";
        ASSERT_EQ(AddModelToReport(folder.tel, folder.pars, folder.path(), photos, count, maker, m),
                  ReportStep::Added);
        models.push_back({maker, m});
    }
    // "b" is used once: its photo goes; the report is built anew without it.
    RemoveFromReport(folder.tel, folder.pars, folder.path(), photos, count, models, 1, "");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(models, (std::vector<ReportModel>{{"F", "a"}, {"F", "a"}, {"G", "c"}}));
    EXPECT_FALSE(fs::exists(folder.Photo("b")));
    EXPECT_EQ(ReadFile(folder / "main/userreport.htm"),
              "R[a][a][c]" + ReportSlotMarker(3) + ReportSlotMarker(4));
    // "a" stands twice: taking one out keeps the photo of the other.
    RemoveFromReport(folder.tel, folder.pars, folder.path(), photos, count, models, 0, "");
    EXPECT_TRUE(fs::exists(folder.Photo("a")));
    // The shown model page's photo stays too.
    RemoveFromReport(folder.tel, folder.pars, folder.path(), photos, count, models, 1,
                     catalog::PhotoFileName("G", "c"));
    EXPECT_TRUE(fs::exists(folder.Photo("c")));
    EXPECT_EQ(models, (std::vector<ReportModel>{{"F", "a"}}));
    RemoveFromReport(folder.tel, folder.pars, folder.path(), photos, count, models, 0, "");
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(fs::exists(folder.Photo("a")));
    EXPECT_EQ(ReadFile(folder / "main/userreport.htm"), ReadFile(folder / "main/report.htm"));
    // A slot beyond the report changes nothing.
    RemoveFromReport(folder.tel, folder.pars, folder.path(), photos, count, models, 0, "");
    EXPECT_EQ(count, 0);
}

TEST(ShippedComparison, FillsEveryPlaceholderAndEveryRow) {
    ProgramFolder folder(ProgramFolder::CatalogueRows());
    WriteFile(folder / "main/compare.htm",
              ReadFile(std::string(SILVAR_SOURCE_DIR) + "/data/main/compare.htm"));
    std::vector<std::string> a, b;
    for (int n = 0; n < catalog::kParamCount; ++n) {
        a.push_back("<i>v" + std::to_string(n) + "</i>");
        b.push_back(n % 2 ? "<i>w" + std::to_string(n) + "</i>" : a.back());
    }
    folder.Add({"Maker", "One", catalog::WriteParamsMemo(catalog::kParamCount, a), "GIF89a"});
    folder.Add({"Maker", "Two", catalog::WriteParamsMemo(catalog::kParamCount, b), "GIF89a"});
    RenderComparison(folder.tel, folder.pars, folder.path(), {{"Maker", "One"}, {"Maker", "Two"}});
    const std::string all = ReadFile(folder / "main/usercompare.htm");
    const std::string diff = ReadFile(folder / "main/usercomparediff.htm");
    for (const std::string& page : {all, diff}) {
        for (const char* p : {"cmptext", "cmpmark", "cmpremove", "cmpswitch", "cmpcount", "cmprows",
                              "<!--cmp:", "imagefilename"})
            EXPECT_EQ(page.find(p), std::string::npos) << p;
        EXPECT_NE(page.find("img/Maker_One.gif"), std::string::npos);
        EXPECT_NE(page.find(RemoveLink(1)), std::string::npos);
    }
    for (int n = 0; n < catalog::kParamCount; ++n) {
        const std::string v = "<i>v" + std::to_string(n) + "</i>";
        EXPECT_NE(all.find(v), std::string::npos) << n;
        EXPECT_EQ(diff.find(v) != std::string::npos, n % 2 == 1) << n;
        EXPECT_NE(all.find(catalog::Param(n).caption), std::string::npos) << n;
    }
    EXPECT_NE(all.find("repeat(77, auto)"), std::string::npos);  // 67 rows, 8 groups, photo, name
}

}  // namespace
}  // namespace silvar::pages
