#pragma once
// The search's rules that need no window: criteria in the form the catalog
// stores them, the query over the parameter memo, and the texts that report
// the outcome. Texts are Windows-1251.
#include <string>
#include <string_view>
#include <vector>

#include "catalog/param_value.h"

namespace silvar::search {

// The multiplication sign of sizes and resolutions: stored as a character
// reference, shown in the boxes as " x " (the editor's rule as well). A memo
// value as a criteria box offers it is ShownValue; a criterion as the memo
// holds it StoredValue.
using catalog::kTimesShown;
using catalog::kTimesStored;
using catalog::ShownValue;
using catalog::StoredValue;

// One restricted parameter: its number and the sought value, stored form.
struct Criterion {
    int param = 0;
    std::string value;
    bool operator==(const Criterion&) const = default;
};

// The non-empty criteria of the boxes' texts (texts[n] for parameter n), in
// ascending parameter order.
std::vector<Criterion> SearchCriteria(const std::vector<std::string>& texts);

// The LIKE pattern of a criterion: "%" n ":" value "%". The value's "%" and
// "_" stay wildcards; a quote is an ordinary character (the pattern is bound,
// never spliced into the statement).
std::string LikePattern(const Criterion& criterion);

// The one statement of a search: all columns of phones, one PARAMS LIKE ?
// condition per criterion joined by AND, no ordering; and its bound values.
// A maker, when given, adds FIRM LIKE ? with the maker's text as the whole
// pattern: the record's maker is that name, letter case folded as for the
// other criteria ("%" and "_" are wildcards as there).
struct SearchSql {
    std::string sql;
    std::vector<std::string> params;
};
SearchSql BuildSearchSql(const std::vector<Criterion>& criteria, std::string_view maker = {});

// Whether a record's maker (FIRM, Windows-1251) meets the maker criterion as
// the statement's FIRM LIKE ? does; an empty criterion takes every maker.
bool MakerMatches(std::string_view maker, std::string_view firm);

// "Вашему запросу не соответствует ни одна модель" when both counts are 0,
// else " Найдено фирм - " makers ", моделей - " models.
std::string ResultSummary(size_t makers, size_t models);
// The status line after a search: "Поиск по БД: " summary "  ::  Всего - " total.
std::string SearchStatusText(std::string_view summary, int total);

}  // namespace silvar::search
