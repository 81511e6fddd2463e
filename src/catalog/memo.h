#pragma once
// The parameter memo: for n = 0..N-1 the decimal n, ":", the value and "|".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::db {
class DataSet;
}

namespace silvar::catalog {

struct ParamEntry {
    int32_t Id = 0;
    std::string Value;
    bool operator==(const ParamEntry&) const = default;
};

// The entries in the order they stand, or nullopt when the memo is malformed:
// an entry number that is not a decimal integer (an optional sign and digits,
// within 32 bits), or the memo ends before N complete entries. An empty memo
// has no entries. Characters after the N-th entry are ignored.
std::optional<std::vector<ParamEntry>> ReadParamsMemo(std::string_view memo, int n);

// The same entries as views into the memo, into a vector the caller keeps
// (for readers of many memos, without an allocation per value); false when
// the memo is malformed.
struct ParamView {
    int32_t Id = 0;
    std::string_view Value;
};
bool ReadParamsMemoViews(std::string_view memo, int n, std::vector<ParamView>& entries);

// The memo of N values (values[n] for parameter n; missing ones are empty).
// ":" and then "|" in a value become single blanks; nothing is trimmed.
std::string WriteParamsMemo(int n, const std::vector<std::string>& values);

// The current record's memo (PARAMS) as Windows-1251 for a page, a report,
// a comparison or a card: a character the code page has not (a memo another
// tool wrote) is its reference "&#N;", which shows the character itself, as
// the value lists do; FieldAsText would refuse the whole record.
std::string MemoForShowing(db::DataSet& tel);
// The same for any text field (a maker's or a model's name).
std::string TextForShowing(db::DataSet& tel, std::string_view field);

}  // namespace silvar::catalog
