#include "search/range_index.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "search/search_index.h"

namespace silvar::search {

RangeIndex::RangeIndex(const SearchIndex& index) {
    numbers_.resize(RangeParams().size());
    parsed_.resize(RangeParams().size());
    CatchUp(index);
}

void RangeIndex::CatchUp(const SearchIndex& index) {
    const auto& rows = RangeParams();
    for (size_t k = 0; k < rows.size(); ++k) {
        auto& numbers = numbers_[k];
        auto& parsed = parsed_[k];
        if (numbers.empty()) {
            numbers.push_back(0);  // code 0: no entry
            parsed.push_back(0);
        }
        const size_t count = index.ValueCount(rows[k].param);
        for (size_t code = numbers.size(); code <= count; ++code) {
            const auto v =
                RangeNumber(rows[k], index.Value(rows[k].param, static_cast<uint32_t>(code)));
            numbers.push_back(v ? *v : 0);
            parsed.push_back(v ? 1 : 0);
        }
    }
}

std::vector<uint32_t> RangeIndex::Find(const SearchIndex& index,
                                       const std::vector<RangeCriterion>& ranges,
                                       const std::vector<uint32_t>* candidates) const {
    std::vector<uint32_t> found;
    bool first = true;
    const auto& rows = RangeParams();
    for (const RangeCriterion& r : ranges) {
        const auto k = static_cast<size_t>(r.row);
        const auto& numbers = numbers_[k];
        std::vector<uint8_t> wanted(numbers.size(), 0);
        for (size_t code = 1; code < numbers.size(); ++code)
            wanted[code] = parsed_[k][code] && r.Contains(numbers[code]);
        found = index.RecordsWithCode(rows[k].param, wanted, first ? candidates : &found);
        first = false;
        if (found.empty()) break;
    }
    if (first) found = candidates ? *candidates : std::vector<uint32_t>{};
    // Irregular memos have no codes: the plain rule on each.
    std::vector<uint32_t> extra;
    for (size_t i = 0; i < index.IrregularCount(); ++i) {
        const uint32_t r = index.IrregularRecord(i);
        if (candidates && !std::binary_search(candidates->begin(), candidates->end(), r)) continue;
        if (MemoInRanges(index.IrregularMemo(i), ranges)) extra.push_back(r);
    }
    if (extra.empty()) return found;
    std::vector<uint32_t> merged;
    merged.reserve(found.size() + extra.size());
    std::set_union(found.begin(), found.end(), extra.begin(), extra.end(),
                   std::back_inserter(merged));
    return merged;
}

std::optional<std::vector<uint32_t>> RangeIndex::FindAll(
    const SearchIndex& index, const std::vector<Criterion>& criteria,
    const std::vector<RangeCriterion>& ranges) const {
    if (ranges.empty()) return index.Find(criteria);
    if (criteria.empty()) return Find(index, ranges, nullptr);
    const auto text = index.Find(criteria);
    if (!text) return std::nullopt;
    return Find(index, ranges, &*text);
}

RangeIndex::Unparsed RangeIndex::UnparsedOf(const SearchIndex& index, int row) const {
    Unparsed out;
    const auto k = static_cast<size_t>(row);
    const RangeParam& p = RangeParams()[k];
    std::vector<uint8_t> wanted(parsed_[k].size(), 0);
    for (size_t code = 1; code < wanted.size(); ++code)
        if (!parsed_[k][code] && !index.Value(p.param, static_cast<uint32_t>(code)).empty()) {
            wanted[code] = 1;
            out.values.push_back(index.Value(p.param, static_cast<uint32_t>(code)));
        }
    out.records = index.RecordsWithCode(p.param, wanted, nullptr).size();
    std::unordered_set<std::string> seen(out.values.begin(), out.values.end());
    for (size_t i = 0; i < index.IrregularCount(); ++i) {
        const auto v = MemoValue(index.IrregularMemo(i), p.param);
        if (!v || v->empty() || RangeNumber(p, *v)) continue;
        ++out.records;
        if (seen.insert(std::string(*v)).second) out.values.emplace_back(*v);
    }
    return out;
}

size_t RangeIndex::MemoryBytes() const {
    size_t bytes = 0;
    for (size_t k = 0; k < numbers_.size(); ++k)
        bytes += numbers_[k].capacity() * sizeof(double) + parsed_[k].capacity();
    return bytes;
}

}  // namespace silvar::search
