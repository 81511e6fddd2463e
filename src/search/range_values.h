#pragma once
// Numeric ranges of the search: the parameters whose values are numbers with
// a unit or a prefix ("84 г", "до 260 ч", "0,97 Вт/кг", "84&#215;45&#215;20 мм"),
// the numbers read from such values, and a range's test of a memo. A value
// that gives no number matches no range. Texts are Windows-1251.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::search {

// One range field pair of the criteria frame: a parameter, and which of the
// numbers of its value it looks at (a size has three, a resolution two).
struct RangeParam {
    int param;            // parameter number 0..66
    int part;             // 0 for the first number of the value
    const char* caption;  // the row label with the unit the numbers count in, UTF-8
};

// The range rows in the frame's order. A row's position is its number in
// the profile keys (UPR<n>From, UPR<n>To): rows are only ever appended.
const std::vector<RangeParam>& RangeParams();

// The numbers a stored value holds, in order: digits with a comma or a
// point as decimal sign, groups of three digits after a blank joined to the
// number before them ("65 536 цветов" -> 65536), "&#215;", " x " or "x"
// between numbers as separators. Units scale where the parameter's values
// mix them: "КБ" after a number counts as 1/1024 "МБ", "мин" after an hour
// count as a part of the hour ("до 3 ч 30 мин" -> 3.5). Empty when the
// value holds no number.
std::vector<double> ValueNumbers(std::string_view value);

// The number a range row reads from a stored value, or nothing.
std::optional<double> RangeNumber(const RangeParam& row, std::string_view value);

// A bound the user typed: a number with a comma or a point; blanks around it
// are dropped. Nothing for an empty text; Error naming the field ("<caption>
// от") and the text when it is not a number.
std::optional<double> ParseBound(std::string_view typed, const std::string& fieldName);

// One restricted range: row number into RangeParams() and its bounds, both
// inclusive; a missing bound leaves that side open.
struct RangeCriterion {
    int row = 0;
    std::optional<double> from;
    std::optional<double> to;
    bool Contains(double v) const { return (!from || v >= *from) && (!to || v <= *to); }
};

// The range criteria of the frame's texts (from[k], to[k] for row k; texts
// typed by the user, Windows-1251): rows with at least one bound. Throws
// Error naming the field when a text is not a number.
std::vector<RangeCriterion> RangeCriteria(const std::vector<std::string>& from,
                                          const std::vector<std::string>& to);

// The value a memo holds for a parameter: its first entry of that number,
// the entries read "<number>:<value>|" from the memo's start for as long as
// they read so. Nothing when the memo has none.
std::optional<std::string_view> MemoValue(std::string_view memo, int param);

// Whether a memo satisfies every range: the plain rule an index must give.
bool MemoInRanges(std::string_view memo, const std::vector<RangeCriterion>& ranges);

}  // namespace silvar::search
