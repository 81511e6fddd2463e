#include "catalog/memo.h"

#include <charconv>

#include "catalog/phone_record.h"
#include "catalog/replace.h"
#include "platform/dataset.h"
#include "platform/text.h"

namespace silvar::catalog {
namespace {

bool ParseId(std::string_view s, int32_t& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') ++b;  // "+5" converts; "-5" is handled by from_chars itself
    if (b == e || (b != s.data() && *b == '-')) return false;  // one sign at most: not "+-5"
    auto [ptr, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && ptr == e;
}

}  // namespace

bool ReadParamsMemoViews(std::string_view memo, int n, std::vector<ParamView>& entries) {
    entries.clear();
    if (memo.empty()) return true;
    size_t p = 0;
    for (int i = 0; i < n; ++i) {
        size_t colon = memo.find(':', p);
        if (colon == std::string_view::npos) return false;
        ParamView entry;
        if (!ParseId(memo.substr(p, colon - p), entry.Id)) return false;
        p = colon + 1;
        size_t bar = memo.find('|', p);
        if (bar == std::string_view::npos) return false;
        entry.Value = memo.substr(p, bar - p);
        p = bar + 1;
        entries.push_back(entry);
    }
    return true;
}

std::optional<std::vector<ParamEntry>> ReadParamsMemo(std::string_view memo, int n) {
    std::vector<ParamView> views;
    views.reserve(n > 0 ? static_cast<size_t>(n) : 0);
    if (!ReadParamsMemoViews(memo, n, views)) return std::nullopt;
    std::vector<ParamEntry> entries;
    entries.reserve(views.size());
    for (const auto& v : views) entries.push_back({v.Id, std::string(v.Value)});
    return entries;
}

std::string WriteParamsMemo(int n, const std::vector<std::string>& values) {
    std::string memo;
    for (int i = 0; i < n; ++i) {
        memo += std::to_string(i);
        memo += ':';
        if (static_cast<size_t>(i) < values.size()) {
            std::string v = ReplaceAllNoCase(values[static_cast<size_t>(i)], ":", " ");
            memo += ReplaceAllNoCase(v, "|", " ");
        }
        memo += '|';
    }
    return memo;
}

std::string MemoForShowing(db::DataSet& tel) { return TextForShowing(tel, kParams); }

std::string TextForShowing(db::DataSet& tel, std::string_view field) {
    return text::Utf8ToCp1251Referencing(tel.FieldAsStoredText(field));
}

}  // namespace silvar::catalog
