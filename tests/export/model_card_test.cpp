// The card's rules: values as the model's page shows them, the grid's layout
// by catalogue group, Word's colour, and the office's installation check.
#include "export/model_card.h"

#include <gtest/gtest.h>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "export/office_process.h"
#include "pages/catalog_fixture.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

using namespace silvar;
using namespace silvar::exporting;
using silvar::testing::TempDir;
using silvar::testing::W;

TEST(ModelCard, ValuesReadAsOnTheModelsPage) {
    struct Case {
        std::string stored;  // UTF-8 here, Windows-1251 in the catalogue
        std::string shown;
    } cases[] = {
        {"101&#215;44&#215;19 мм", "101×44×19 мм"},
        {"101&#xD7;44&times;19", "101×44×19"},
        {"  85   г ", "85 г"},
        {"<b>есть</b>", "есть"},
        {"да<br>нет", "да нет"},
        {"A&amp;B &lt;C&gt;", "A&B <C>"},
        {"&nbsp;1&nbsp;", "1"},
        {"R&D; 5 & 6", "R&D; 5 & 6"},  // not an entity the page decodes
        {"&#0; &#99999999;", "&#0; &#99999999;"},
        {"a < b", "a < b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DisplayText(W(c.stored)), c.shown) << c.stored;
}

// A memo another tool wrote with a character Windows-1251 has not (and a
// stray byte that is not UTF-8): the card of the record shows the value as
// the value lists and the page do.
TEST(ModelCard, AForeignMemoGivesItsCharacters) {
    silvar::testing::ProgramFolder folder(silvar::testing::ProgramFolder::CatalogueRows());
    folder.Add({"F", "m", "", ""});
    int id = -1;
    for (const auto& p : catalog::Params())
        if (id < 0 && p.group >= 1 && p.group <= 3) id = p.id;
    std::vector<std::string> values(catalog::kParamCount);
    values[static_cast<size_t>(id)] = "#";
    std::string memo = catalog::WriteParamsMemo(catalog::kParamCount, values);
    memo.replace(memo.find('#'), 1, "Alum\xC3\xADnio \xFF");
    folder.StoreForeignMemo("F", "m", memo);
    silvar::testing::StoreForeignText(folder / "system/phones.db", "F", "m", "MODEL", "m\xE2\x9C\x93");
    ASSERT_TRUE(folder.tel.LocateStored({{"FIRM", "F"}, {"MODEL", "m\xE2\x9C\x93"}}));
    const ModelCard card = CardOfCurrentRecord(folder.tel);
    EXPECT_EQ(card.title, "F m✓");
    bool found = false;
    for (const auto& row : card.grid)
        for (const auto& cell : row) found = found || cell == "Alumínio \xEF\xBF\xBD";
    EXPECT_TRUE(found);
}

TEST(ModelCard, GridHoldsTheFirstThreeGroupsCaptionBesideValue) {
    std::string memo;
    for (int n = 0; n < 67; ++n) memo += std::to_string(n) + ":v" + std::to_string(n) + "|";
    const ModelCard card = BuildModelCard(W("Нокиа"), "3310", memo);
    EXPECT_EQ(card.title, "Нокиа 3310");
    EXPECT_EQ(card.grid[0][0], "Производитель");
    EXPECT_EQ(card.grid[0][1], "Нокиа");
    EXPECT_EQ(card.grid[1][0], "Модель");
    EXPECT_EQ(card.grid[1][1], "3310");
    for (int n = 0; n <= 3; ++n) EXPECT_EQ(card.grid[n + 2][1], "v" + std::to_string(n));
    EXPECT_EQ(card.grid[2][0], "Стандарт");
    for (int n = 4; n <= 9; ++n) EXPECT_EQ(card.grid[n - 4][3], "v" + std::to_string(n));
    EXPECT_EQ(card.grid[0][2], "Размер");
    for (int n = 10; n <= 14; ++n) EXPECT_EQ(card.grid[n - 10][5], "v" + std::to_string(n));
    EXPECT_EQ(card.grid[4][4], "Заряд батареи");
    EXPECT_EQ(card.grid[5][4], "") << "the third group has five rows";
    EXPECT_EQ(card.grid[5][5], "");
    EXPECT_TRUE(card.HasModel());
}

TEST(ModelCard, EmptyMemoGivesCaptionsWithoutValuesAndABrokenOneIsAnError) {
    const ModelCard card = BuildModelCard("A", "B", "");
    EXPECT_EQ(card.grid[2][0], "Стандарт");
    EXPECT_EQ(card.grid[2][1], "");
    EXPECT_THROW(BuildModelCard("A", "B", "0:x|1"), Error);
    EXPECT_FALSE(ModelCard{}.HasModel());
}

TEST(ModelCard, WordColoursBecomeTheOfficesRgb) {
    EXPECT_EQ(WordColorToRgb(255), 0xFF0000);       // red
    EXPECT_EQ(WordColorToRgb(0xFF0000), 0x0000FF);  // blue
    EXPECT_EQ(WordColorToRgb(0x00FF00), 0x00FF00);
    EXPECT_EQ(WordColorToRgb(0x123456), 0x563412);
}

TEST(OfficeInstallation, CheckNamesTheFirstMissingFile) {
    TempDir dir;
    EXPECT_EQ(MissingOfficeFile(dir.path()), dir / "soffice");
    EXPECT_EQ(MissingOfficeFile(dir / "nowhere"), dir / "nowhere/soffice");
}

TEST(OfficeInstallation, ProfileFolderBecomesAnEscapedFileUrl) {
    EXPECT_EQ(FileUrl("/tmp/a b/п;x"), "file:///tmp/a%20b/%D0%BF%3Bx");
}
