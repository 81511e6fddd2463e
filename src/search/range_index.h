#pragma once
// RangeIndex: the numbers of the range parameters beside the search index, so
// that a range needs no pass over the memos. The search index keeps one small
// code per record and parameter into the parameter's distinct values; this
// keeps, per range row, the number each distinct value gives (a number column
// over the codes), so a range is answered by one walk over the record codes.
// Irregular memos (kept whole by the index) are tested by the plain rule.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "search/range_values.h"
#include "search/search_query.h"

namespace silvar::search {

class SearchIndex;

class RangeIndex {
public:
    RangeIndex() = default;
    // Reads the number of every distinct value of the range parameters.
    explicit RangeIndex(const SearchIndex& index);
    // Takes the numbers of values the index gained since (the editor's posts).
    void CatchUp(const SearchIndex& index);

    // The records (ascending) whose value of every range's row gives a
    // number within it, among candidates when given, else among all.
    std::vector<uint32_t> Find(const SearchIndex& index, const std::vector<RangeCriterion>& ranges,
                               const std::vector<uint32_t>* candidates) const;

    // The records matching the text criteria and the ranges together (AND),
    // exactly as the query's LIKE and MemoInRanges on every memo would;
    // nullopt when the index cannot answer a text criterion.
    std::optional<std::vector<uint32_t>> FindAll(const SearchIndex& index,
                                                 const std::vector<Criterion>& criteria,
                                                 const std::vector<RangeCriterion>& ranges) const;

    // What a range row cannot read: the records holding a non-empty value
    // for its parameter that gives no number, and those values (distinct).
    struct Unparsed {
        size_t records = 0;
        std::vector<std::string> values;
    };
    Unparsed UnparsedOf(const SearchIndex& index, int row) const;

    size_t MemoryBytes() const;

private:
    // row -> code -> number; a value without one holds no entry in wanted.
    std::vector<std::vector<double>> numbers_;
    std::vector<std::vector<uint8_t>> parsed_;  // row -> code -> gives a number
};

}  // namespace silvar::search
