// The parameter memo: reading well-formed and malformed memos, writing values
// and reading them back.
#include "catalog/memo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog/param_catalogue.h"
#include "support/temp_dir.h"

namespace silvar::catalog {
namespace {

using silvar::testing::W;
using Entries = std::vector<ParamEntry>;

struct ReadCase {
    const char* name;
    std::string memo;  // UTF-8 in the source
    int n;
    std::optional<Entries> expected;  // values UTF-8; nullopt: malformed
};

std::string AllEmpty(int n) {
    std::string memo;
    for (int i = 0; i < n; ++i) memo += std::to_string(i) + ":|";
    return memo;
}

Entries EmptyEntries(int n) {
    Entries out;
    for (int i = 0; i < n; ++i) out.push_back({i, ""});
    return out;
}

const std::vector<ReadCase>& ReadCases() {
    static const std::vector<ReadCase> cases = {
        {"EmptyMemoHasNoEntries", "", kParamCount, Entries{}},
        {"EmptyMemoHasNoEntriesForAnyN", "", 2, Entries{}},
        {"AllValuesEmpty", AllEmpty(kParamCount), kParamCount, EmptyEntries(kParamCount)},
        {"Plain", "0:GSM 900/1800|1:2003|2:|", 3,
         Entries{{0, "GSM 900/1800"}, {1, "2003"}, {2, ""}}},
        {"CyrillicAndEntity", "0:моноблок|1:103&#215;44&#215;19 мм|", 2,
         Entries{{0, "моноблок"}, {1, "103&#215;44&#215;19 мм"}}},
        {"BlanksKept", "0:  a  |1: |", 2, Entries{{0, "  a  "}, {1, " "}}},
        {"ColonInsideAValueIsKept", "0:a:b|", 1, Entries{{0, "a:b"}}},
        {"OrderAsTheyStandIdsAsWritten", "5:x|3:y|", 2, Entries{{5, "x"}, {3, "y"}}},
        {"SignedNumber", "-1:x|+2:y|", 2, Entries{{-1, "x"}, {2, "y"}}},
        {"CharactersAfterTheNthEntryIgnored", "0:a|1:b|2:c|garbage", 2,
         Entries{{0, "a"}, {1, "b"}}},
        {"JunkAfterTheNthEntryIgnored", "0:a|1:b|::||x", 2, Entries{{0, "a"}, {1, "b"}}},
        {"NZeroReadsNothing", "0:a|", 0, Entries{}},
        {"NumberNotDecimal", "0:a|x:b|", 2, std::nullopt},
        {"NumberEmpty", ":a|", 1, std::nullopt},
        {"NumberWithTrailingLetter", "1a:b|", 1, std::nullopt},
        {"NumberHex", "0x1:b|", 1, std::nullopt},
        {"NumberBeyond32Bits", "4294967296:b|", 1, std::nullopt},
        {"NumberBareSign", "-:b|", 1, std::nullopt},
        {"NumberTwoSigns", "+-1:b|", 1, std::nullopt},
        {"FewerEntriesThanN", "0:a|1:b|", 3, std::nullopt},
        {"StopsInTheValue", "0:a|1:b", 2, std::nullopt},
        {"StopsAfterTheColon", "0:a|1:", 2, std::nullopt},
        {"StopsInTheNumber", "0:a|1", 2, std::nullopt},
        {"NoColonAtAll", "GSM 900", 1, std::nullopt},
        {"BarBeforeColon", "0|a:", 1, std::nullopt},
        {"OneEntryShortOfN", AllEmpty(kParamCount - 1), kParamCount, std::nullopt},
    };
    return cases;
}

class ReadParams : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadParams, GivesTheEntriesOrMalformed) {
    const auto& c = GetParam();
    const auto got = ReadParamsMemo(W(c.memo), c.n);
    if (!c.expected) {
        EXPECT_FALSE(got.has_value()) << "entries: " << got->size();
        return;
    }
    ASSERT_TRUE(got.has_value());
    Entries expected = *c.expected;
    for (auto& e : expected) e.Value = W(e.Value);
    EXPECT_EQ(*got, expected);
}

INSTANTIATE_TEST_SUITE_P(Memos, ReadParams, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadParamsMemo, NeverReadsPastTheEndOfTheMemo) {
    // The bytes after the view complete the entry; the reader must not see them.
    const std::string buffer = "0:a|1:b|2:c|";
    for (size_t cut = 1; cut < buffer.size(); ++cut) {
        const std::string_view memo(buffer.data(), cut);
        const auto got = ReadParamsMemo(memo, 3);
        EXPECT_FALSE(got.has_value()) << "cut at " << cut;
    }
    EXPECT_EQ(ReadParamsMemo(std::string_view(buffer.data(), 8), 2)->size(), 2u);
    // A memo in a buffer of its own size, read under a memory checker too.
    const std::string exact = "0:a|1:b";
    EXPECT_FALSE(ReadParamsMemo(std::string_view(exact.data(), exact.size()), 2).has_value());
}

struct WriteCase {
    const char* name;
    std::vector<std::string> values;  // UTF-8
    int n;
    std::string memo;                   // UTF-8
    std::vector<std::string> readBack;  // values as read again
};

class WriteParams : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteParams, GivesTheMemoAndReadsBack) {
    const auto& c = GetParam();
    std::vector<std::string> values;
    for (const auto& v : c.values) values.push_back(W(v));
    const std::string memo = WriteParamsMemo(c.n, values);
    EXPECT_EQ(memo, W(c.memo));
    const auto back = ReadParamsMemo(memo, c.n);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), c.readBack.size());
    for (size_t i = 0; i < back->size(); ++i) {
        EXPECT_EQ((*back)[i].Id, static_cast<int>(i));
        EXPECT_EQ((*back)[i].Value, W(c.readBack[i])) << "entry " << i;
    }
}

const WriteCase kWriteCases[] = {
    {"Plain",
     {"GSM 900/1800", "2003", ""},
     3,
     "0:GSM 900/1800|1:2003|2:|",
     {"GSM 900/1800", "2003", ""}},
    {"ColonAndBarBecomeBlanks", {"a:b|c", "::||"}, 2, "0:a b c|1:    |", {"a b c", "    "}},
    {"EntityUnchanged",
     {"103&#215;44&#215;19 мм"},
     1,
     "0:103&#215;44&#215;19 мм|",
     {"103&#215;44&#215;19 мм"}},
    {"BlanksNotTrimmed", {"  есть  ", " "}, 2, "0:  есть  |1: |", {"  есть  ", " "}},
    {"MarkupKept",
     {"<b>Ёмкий</b> &amp; \"x\""},
     1,
     "0:<b>Ёмкий</b> &amp; \"x\"|",
     {"<b>Ёмкий</b> &amp; \"x\""}},
    {"MissingValuesAreEmpty", {"a"}, 3, "0:a|1:|2:|", {"a", "", ""}},
    {"ExtraValuesIgnored", {"a", "b", "c"}, 2, "0:a|1:b|", {"a", "b"}},
    {"NothingForNZero", {"a"}, 0, "", {}},
};

INSTANTIATE_TEST_SUITE_P(Values, WriteParams, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteParamsMemo, AllSixtySevenParametersRoundTrip) {
    std::vector<std::string> values;
    for (int i = 0; i < kParamCount; ++i) values.push_back(W("значение ") + std::to_string(i * 7));
    const std::string memo = WriteParamsMemo(kParamCount, values);
    EXPECT_EQ(memo.substr(0, 4 + values[0].size()), "0:" + values[0] + "|1");
    EXPECT_EQ(memo.substr(memo.size() - values[66].size() - 4), "66:" + values[66] + "|");
    const auto back = ReadParamsMemo(memo, kParamCount);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->size(), 67u);
    for (int i = 0; i < kParamCount; ++i) EXPECT_EQ((*back)[i], (ParamEntry{i, values[i]}));
    EXPECT_EQ(WriteParamsMemo(kParamCount, {}), AllEmpty(kParamCount));
}

}  // namespace
}  // namespace silvar::catalog
