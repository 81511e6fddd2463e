// The query of a search: criteria in the catalog's stored form, one bound
// LIKE condition per criterion in ascending parameter order, and the texts
// that report the outcome.
#include "search/search_query.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace silvar::search {
namespace {

using silvar::testing::W;

std::vector<std::string> Texts(std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> texts(67);
    for (const auto& [n, v] : set) texts[static_cast<size_t>(n)] = v;
    return texts;
}

TEST(SearchQuery, ConditionsInAscendingParameterOrderJoinedByAnd) {
    struct Case {
        std::vector<std::string> texts;
        std::string sql;
        std::vector<std::string> params;
    };
    const Case cases[] = {
        {Texts({{0, "GSM"}}), "SELECT * FROM phones WHERE PARAMS LIKE ?", {"%0:GSM%"}},
        {Texts({{66, W("да")}, {0, "GSM"}}),
         "SELECT * FROM phones WHERE PARAMS LIKE ? AND PARAMS LIKE ?",
         {"%0:GSM%", W("%66:да%")}},
        {Texts({{40, "a"}, {3, "b"}, {12, "c"}}),
         "SELECT * FROM phones WHERE PARAMS LIKE ? AND PARAMS LIKE ? AND PARAMS LIKE ?",
         {"%3:b%", "%12:c%", "%40:a%"}},
        // A quote stays a character of the bound value; nothing is spliced.
        {Texts({{5, "O'Neil"}}), "SELECT * FROM phones WHERE PARAMS LIKE ?", {"%5:O'Neil%"}},
    };
    for (const Case& c : cases) {
        const SearchSql q = BuildSearchSql(SearchCriteria(c.texts));
        EXPECT_EQ(q.sql, c.sql);
        EXPECT_EQ(q.params, c.params);
    }
}

TEST(SearchQuery, NoCriterionGivesNoCondition) { EXPECT_TRUE(SearchCriteria(Texts({})).empty()); }

TEST(SearchQuery, MultiplicationSignBetweenBoxAndMemo) {
    EXPECT_EQ(ShownValue("128&#215;160"), "128 x 160");
    EXPECT_EQ(ShownValue("1&#215;2&#215;3"), "1 x 2 x 3");
    EXPECT_EQ(StoredValue("128 x 160"), "128&#215;160");
    EXPECT_EQ(StoredValue("128 X 160"), "128&#215;160");  // typed with a capital X
    EXPECT_EQ(StoredValue("128x160"), "128x160");
    EXPECT_EQ(SearchCriteria(Texts({{16, "176 x 220"}}))[0], (Criterion{16, "176&#215;220"}));
}

TEST(SearchQuery, OutcomeTexts) {
    EXPECT_EQ(ResultSummary(0, 0), W("Вашему запросу не соответствует ни одна модель"));
    EXPECT_EQ(ResultSummary(2, 3), W(" Найдено фирм - 2, моделей - 3"));
    EXPECT_EQ(SearchStatusText(ResultSummary(2, 3), 120),
              W("Поиск по БД:  Найдено фирм - 2, моделей - 3  ::  Всего - 120"));
}

}  // namespace
}  // namespace silvar::search
