// ReplaceAllNoCase on Windows-1251 text, and its in-place form.
#include "catalog/replace.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace silvar::catalog {
namespace {

using silvar::testing::W;

struct ReplaceCase {
    const char* name;
    const char* text;  // UTF-8 in the source
    const char* pattern;
    const char* replacement;
    const char* expected;
};

const ReplaceCase kCases[] = {
    {"Latin", "Hello hello HELLO hElLo", "hello", "X", "X X X X"},
    {"Cyrillic", "Привет ПРИВЕТ привет пРиВеТ", "привет", "Ж", "Ж Ж Ж Ж"},
    {"YoBothCases", "Ёмкость ёмкость ЁМКОСТЬ", "ёМКОСТЬ", "E", "E E E"},
    {"YoIsNotYe", "Ёлка елка", "Елка", "-", "Ёлка -"},
    {"OtherCyrillicLetters", "Ўўђ ЂЎЎ ґҐ їЇ", "ђўў", "x", "Ўўђ x ґҐ їЇ"},
    {"UkrainianPair", "Ґанок ґАНОК", "ґанок", "y", "y y"},
    {"LatinCIsNotCyrillicEs", "C35 С35", "c35", "M", "M С35"},
    {"AdjacentMatches", "aaaa", "aa", "b", "bb"},
    {"OverlapTakesTheFirst", "aaa", "aa", "b", "ba"},
    {"AdjacentCyrillic", "ЯяЯя", "яЯ", "1", "11"},
    {"ReplacementHoldingThePatternNotSearchedAgain", "ab ab", "a", "aa", "aab aab"},
    {"ReplacementThatRebuildsThePattern", "xFIRMy", "firm", "FIRMFIRM", "xFIRMFIRMy"},
    {"ReplacementJoiningNeighboursNotSearchedAgain", "aXb", "X", "a", "aab"},
    {"EmptyPatternChangesNothing", "abc", "", "x", "abc"},
    {"EmptyReplacementDeletes", "a:b:c", ":", "", "abc"},
    {"EmptyText", "", "a", "b", ""},
    {"PatternLongerThanText", "ab", "abc", "x", "ab"},
    {"AtBothEnds", "phonename и phonename", "PHONENAME", "Nokia 3310", "Nokia 3310 и Nokia 3310"},
    {"NoMatch", "GSM 900", "1800", "x", "GSM 900"},
    {"TimesSign", "103 x 44 X 19", " x ", "&#215;", "103&#215;44&#215;19"},
    {"Bar", "a|b||c", "|", " ", "a b  c"},
    {"DigitsAndSignsExact", "1:2|1:2", "1:2|", "ok", "ok1:2"},
    {"LongerReplacementManyTimes", "aaaaaaaaaa", "a", "<ab>",
     "<ab><ab><ab><ab><ab><ab><ab><ab><ab><ab>"},
};

class Replace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(Replace, EveryOccurrenceWithoutCase) {
    const auto& c = GetParam();
    const std::string text = W(c.text);
    EXPECT_EQ(ReplaceAllNoCase(text, W(c.pattern), W(c.replacement)), W(c.expected));
    std::string inPlace = text;
    ReplaceAllNoCaseIn(inPlace, W(c.pattern), W(c.replacement));
    EXPECT_EQ(inPlace, W(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Texts, Replace, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceAllNoCase, EveryCyrillicLetterMatchesItsOtherCase) {
    const std::string upper = W("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    const std::string lower = W("абвгдеёжзийклмнопрстуфхцчшщъыьэюя");
    for (size_t i = 0; i < upper.size(); ++i) {
        EXPECT_EQ(ReplaceAllNoCase(upper.substr(i, 1), lower.substr(i, 1), "#"), "#") << i;
        EXPECT_EQ(ReplaceAllNoCase(lower.substr(i, 1), upper.substr(i, 1), "#"), "#") << i;
    }
    EXPECT_EQ(ReplaceAllNoCase(lower, upper, "ok"), "ok");
}

TEST(ReplaceAllNoCase, BytesThatAreNoLettersMatchOnlyThemselves) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    for (const char* sign : {"1", "%", "_", "&", "#", ";", "№", "«", "\xC2\xA0"}) {
        const std::string s = W(sign);
        const std::string out = ReplaceAllNoCase(all, s, "");
        EXPECT_EQ(out.size(), all.size() - 1) << sign;
    }
}

// The plain rule, written the slow way: fold both, look at every place.
std::string NaiveReplace(const std::string& text, const std::string& pattern,
                         const std::string& replacement) {
    auto fold = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string ft = fold(text), fp = fold(pattern);
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (i + fp.size() <= text.size() && ft.compare(i, fp.size(), fp) == 0) {
            out += replacement;
            i += fp.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

// Long texts over a few letters of both cases, so matches, near matches and
// overlaps fall on every place of the blocks the search tests together.
TEST(ReplaceAllNoCase, LongTextsGiveWhatThePlainRuleGives) {
    const std::string alphabet = W("aAbBяЯ ") + std::string(1, '\0');
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string text(static_cast<size_t>(random() % 400), ' ');
        for (auto& c : text) c = alphabet[random() % alphabet.size()];
        std::string pattern(1 + random() % 6, ' ');
        for (auto& c : pattern) c = alphabet[random() % (alphabet.size() - 1)];
        const std::string expected = NaiveReplace(text, pattern, "<>");
        ASSERT_EQ(ReplaceAllNoCase(text, pattern, "<>"), expected) << round;
    }
}

// The hostile page: a placeholder's first letter millions of times in one
// case only. The result is checked; the benchmark measures the time.
TEST(ReplaceAllNoCase, AFirstLetterInOneCaseOnlyStillFindsEveryMatch) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "YYYY YEAR ";
    const std::string out = ReplaceAllNoCase(text, "year", "1");
    EXPECT_EQ(out.size(), text.size() - 20000 * 3);
    EXPECT_EQ(out.substr(0, 20), "YYYY 1 YYYY 1 YYYY 1");
}

}  // namespace
}  // namespace silvar::catalog
