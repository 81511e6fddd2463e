// Numeric ranges: the numbers read from a table of stored values, typed
// bounds, the value a memo holds, the range index against the plain scan
// that parses every memo (with text criteria, irregular memos and records
// the editor posts after the build), and profiles carrying ranges read by
// the criteria-only reader and the other way round.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "catalog/memo.h"
#include "pages/catalog_fixture.h"
#include "platform/errors.h"
#include "platform/text.h"
#include "search/profile.h"
#include "search/range_index.h"
#include "search/range_values.h"
#include "search/search_index.h"
#include "search/search_query.h"
#include "support/temp_dir.h"

namespace silvar::search {
namespace {

using silvar::testing::ProgramFolder;
using silvar::testing::W;

TEST(RangeValues, NumbersAreReadFromStoredValues) {
    struct Case {
        const char* value;  // UTF-8, as the catalog shows it
        std::vector<double> numbers;
    };
    const Case cases[] = {
        {"84 г", {84}},
        {"650 мАч", {650}},
        {"до 260 ч", {260}},
        {"0,97 Вт/кг", {0.97}},
        {"84&#215;45&#215;20 мм", {84, 45, 20}},
        {"84 x 45 x 20 мм", {84, 45, 20}},
        {"128&#215;160 точек", {128, 160}},
        {"до 4,5 ч", {4.5}},
        {"до 3 ч 30 мин", {3.5}},
        {"2003", {2003}},
        {"65 536 цветов", {65536}},
        {"262144 цвета", {262144}},
        {"1,5 МБ", {1.5}},
        {"512 КБ", {0.5}},
        {"2.5", {2.5}},
        {"Нет", {}},
        {"Монохромный", {}},
        {"", {}},
        {"&#215;", {}},  // the sign's code is no number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ValueNumbers(W(c.value)), c.numbers);
    }
    // A row reads its own number; a value without it gives none.
    const RangeParam thickness{4, 2, "t"};
    EXPECT_EQ(RangeNumber(thickness, W("84&#215;45&#215;20 мм")), 20.0);
    EXPECT_EQ(RangeNumber(thickness, W("84&#215;45 мм")), std::nullopt);
}

TEST(RangeValues, TypedBoundsAreNumbersOrToldByField) {
    EXPECT_EQ(ParseBound("", "f"), std::nullopt);
    EXPECT_EQ(ParseBound("  ", "f"), std::nullopt);
    EXPECT_EQ(ParseBound(" 0,5 ", "f"), 0.5);
    EXPECT_EQ(ParseBound("100", "f"), 100.0);
    EXPECT_EQ(ParseBound("1.25", "f"), 1.25);
    for (const char* bad : {"abc", "1,2,3", "10 г", "--1"}) {
        try {
            ParseBound(W(bad), "Вес (г) от");
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("Вес (г) от"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    const auto ranges = RangeCriteria({"", "0,5"}, {"2005", ""});
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].row, 0);
    EXPECT_FALSE(ranges[0].from);
    EXPECT_EQ(ranges[0].to, 2005.0);
    EXPECT_EQ(ranges[1].from, 0.5);
}

TEST(RangeValues, MemoValueIsTheFirstEntryOfThatNumber) {
    EXPECT_EQ(MemoValue("0:GSM|1:2003|5:84 g|", 5), "84 g");
    EXPECT_EQ(MemoValue("0:GSM|1:2003|", 5), std::nullopt);
    EXPECT_EQ(MemoValue("01:2003|1:1999|", 1), "2003");  // "01" is entry 1
    EXPECT_EQ(MemoValue("x:1|5:9|", 5), std::nullopt);   // reading ends at a bad number
    EXPECT_EQ(MemoValue("5:9", 5), std::nullopt);        // no bar: no complete entry
    EXPECT_EQ(MemoValue("", 5), std::nullopt);
}

std::string Memo(const std::map<int, std::string>& values) {
    std::vector<std::string> v(67);
    for (const auto& [n, s] : values) v[static_cast<size_t>(n)] = s;
    return catalog::WriteParamsMemo(67, v);
}

class RangeCatalog : public ::testing::Test {
protected:
    RangeCatalog() : folder_(ProgramFolder::CatalogueRows()) {
        database_.AddParam("PATH=" + folder_.path() + "/system/");
        database_.Connect();
        query_.SetDatabase(&database_);
    }

    // The plain scan: the text criteria's query, then every memo parsed.
    std::vector<std::string> Plain(const std::vector<Criterion>& criteria,
                                   const std::vector<RangeCriterion>& ranges) {
        const SearchSql sql = BuildSearchSql(criteria);
        query_.Close();
        query_.SetSql(sql.sql, sql.params);
        query_.Open();
        std::vector<std::string> out;
        for (int i = 0; i < query_.RecordCount(); ++i, query_.Next())
            if (MemoInRanges(query_.FieldAsText("PARAMS"), ranges))
                out.push_back(query_.FieldAsText("MODEL"));
        return out;
    }

    std::optional<std::vector<std::string>> Indexed(const SearchIndex& index,
                                                    const RangeIndex& ranges,
                                                    const std::vector<Criterion>& criteria,
                                                    const std::vector<RangeCriterion>& r) {
        const auto found = ranges.FindAll(index, criteria, r);
        if (!found) return std::nullopt;
        std::vector<std::string> out;
        for (uint32_t k : *found) out.push_back(index.Model(k));
        return out;
    }

    ProgramFolder folder_;
    db::Database database_;
    db::Query query_;
};

// Values of the range parameters as catalogs hold them, and some that give
// no number or the wrong count of numbers.
std::string RangeValue(int param, std::mt19937& rng) {
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto num = [&](int lo, int hi) { return std::to_string(lo + pick(hi - lo + 1)); };
    if (pick(15) == 0) return W(pick(2) ? "Нет" : "");
    switch (param) {
        case 1:
            return num(1998, 2005);
        case 2:
            return W("0," + num(10, 99) + " Вт/кг");
        case 3:
            return num(8, 90) + "0";
        case 4:
            return pick(10)
                       ? W(num(80, 135) + "&#215;" + num(40, 55) + "&#215;" + num(14, 28) + " мм")
                       : W(num(80, 135) + " x " + num(40, 55) + " мм");
        case 5:
            return W(num(62, 160) + " г");
        case 11:
            return W(num(50, 130) + "0 мАч");
        case 12:
            return W("до " + num(100, 400) + " ч");
        case 13:
            return W("до " + num(2, 7) + (pick(2) ? ",5 ч" : " ч " + num(1, 5) + "0 мин"));
        case 16:
            return W(num(96, 240) + "&#215;" + num(64, 320) + " точек");
        case 17:
            return pick(4) ? W(num(2, 262) + " 144 цвета") : W("Монохромный");
        case 45:
            return W(num(1, 64) + (pick(3) ? " МБ" : " КБ"));
        default:
            return W(pick(2) ? "Да" : "Нет");
    }
}

TEST_F(RangeCatalog, RangesWithTextCriteriaGiveThePlainScansRecords) {
    std::mt19937 rng(11);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int params[] = {0, 1, 2, 3, 4, 5, 9, 11, 12, 13, 16, 17, 45};
    auto record = [&](int i) {
        std::map<int, std::string> v;
        for (int p : params) v[p] = RangeValue(p, rng);
        v[0] = pick(2) ? "GSM 900/1800" : "GSM 900";
        v[9] = W(pick(3) ? "моноблок" : "раскладушка");
        std::string memo = Memo(v);
        if (i % 23 == 0) memo = "0" + memo;                       // irregular: leading zero
        if (i % 31 == 5) memo = memo.substr(0, memo.size() / 3);  // cut short
        return memo;
    };
    for (int i = 0; i < 700; ++i)
        folder_.Add({"F" + std::to_string(i % 4), "m" + std::to_string(i), record(i), ""});
    SearchIndex index = SearchIndex::Build(folder_.tel, 67);
    RangeIndex ranges(index);
    ASSERT_GT(index.IrregularCount(), 0u);

    const auto& rows = RangeParams();
    auto randomRanges = [&] {
        std::vector<RangeCriterion> out;
        const int count = 1 + pick(3);
        for (int k = 0; k < count; ++k) {
            RangeCriterion c;
            c.row = pick(static_cast<int>(rows.size()));
            // Bounds from numbers the values hold, so that edges are met.
            const auto n = ValueNumbers(RangeValue(rows[static_cast<size_t>(c.row)].param, rng));
            const double at =
                n.empty() ? 100 : n[static_cast<size_t>(pick(static_cast<int>(n.size())))];
            if (pick(3)) c.from = at - pick(3) * (at / 10);
            if (!c.from || pick(2)) c.to = at + pick(3) * (at / 10);
            out.push_back(c);
        }
        return out;
    };
    const std::vector<Criterion> texts[] = {
        {}, {{0, "GSM 900/1800"}}, {{9, W("раск")}}, {{0, "gsm"}, {9, W("МОНО")}}, {{1, "200"}}};
    int nonEmpty = 0;
    for (int t = 0; t < 300; ++t) {
        const auto r = randomRanges();
        const auto& criteria = texts[static_cast<size_t>(pick(5))];
        const auto plain = Plain(criteria, r);
        const auto indexed = Indexed(index, ranges, criteria, r);
        ASSERT_TRUE(indexed);
        EXPECT_EQ(*indexed, plain) << t;
        nonEmpty += !plain.empty();
    }
    EXPECT_GT(nonEmpty, 100);

    // Records the editor posts after the build: caught up, new values read.
    for (int i = 700; i < 760; ++i) folder_.Add({"F9", "m" + std::to_string(i), record(i), ""});
    ASSERT_TRUE(index.CatchUp(folder_.tel));
    ranges.CatchUp(index);
    for (int t = 0; t < 60; ++t) {
        const auto r = randomRanges();
        EXPECT_EQ(*Indexed(index, ranges, {}, r), Plain({}, r)) << t;
    }
}

TEST_F(RangeCatalog, UnparsedValuesAreCountedPerRow) {
    folder_.Add({"F", "a", Memo({{5, W("84 г")}, {17, W("Монохромный")}}), ""});
    folder_.Add({"F", "b", Memo({{5, W("нет данных")}, {17, W("Монохромный")}}), ""});
    folder_.Add({"F", "c", "0" + Memo({{5, W("?")}}), ""});  // irregular
    const SearchIndex index = SearchIndex::Build(folder_.tel, 67);
    const RangeIndex ranges(index);
    const auto weight = ranges.UnparsedOf(index, 6);
    EXPECT_EQ(weight.records, 2u);  // the irregular memo's entry 5 counts as well
    EXPECT_EQ(weight.values, (std::vector<std::string>{W("нет данных"), "?"}));
    const auto colours = ranges.UnparsedOf(index, 12);
    EXPECT_EQ(colours.records, 2u);
    EXPECT_EQ(colours.values, std::vector<std::string>{W("Монохромный")});
}

TEST(RangeProfiles, RangesStandBesideCriteriaAndOldReadersPassThemBy) {
    silvar::testing::TempDir dir;
    const std::string path = dir / "r.fpf";
    std::vector<std::string> criteria(67);
    criteria[0] = "GSM 900/1800";
    ProfileRanges ranges;
    ranges.from = {"2003", "", "", "", "", "", "80"};
    ranges.to = {"", "", "300"};
    SaveProfile(path, criteria, ranges);
    const std::string text = silvar::testing::ReadFile(path);
    EXPECT_NE(text.find("UPI0=GSM 900/1800\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UPR0From=2003\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UPR2To=300\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("UPR6From=80\r\n"), std::string::npos) << text;

    // The criteria-only reader sees exactly the criteria.
    EXPECT_EQ(LoadProfile(path, 67), criteria);
    const ProfileRanges back = LoadProfileRanges(path, 14);
    EXPECT_EQ(back.from[0], "2003");
    EXPECT_EQ(back.from[6], "80");
    EXPECT_EQ(back.to[2], "300");
    EXPECT_EQ(back.to[0], "");

    // A profile written by the criteria-only writer has no ranges ...
    const std::string old = dir / "old.fpf";
    SaveProfile(old, criteria);
    EXPECT_EQ(LoadProfileRanges(old, 14).from, std::vector<std::string>(14));
    // ... and a save of fewer ranges over a file leaves no stale bound,
    // while the criteria-only save leaves the ranges it does not know.
    ranges.from = {"2004"};
    ranges.to = {};
    SaveProfile(path, criteria, ranges);
    EXPECT_EQ(LoadProfileRanges(path, 14).from[6], "");
    EXPECT_EQ(LoadProfileRanges(path, 14).to[2], "");
    SaveProfile(path, criteria);
    EXPECT_EQ(LoadProfileRanges(path, 14).from[0], "2004");
}

}  // namespace
}  // namespace silvar::search
