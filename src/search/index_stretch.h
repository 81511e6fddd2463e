#pragma once
// One stretch of records decoded for the search index.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "search/code_column.h"
#include "search/index_dictionary.h"
#include "search/index_memo.h"
#include "search/search_index.h"

namespace silvar::search::detail {

// What one stretch of records decodes to, with codes of its own (in order of
// first appearance within the stretch). Stretches in rowid order merge into
// exactly what one pass over all records gives.
struct Stretch {
    static constexpr int kColumns = SearchIndex::kColumns;


    std::vector<int64_t> rowids;
    std::vector<uint32_t> firmOf;  // local codes, 1-based
    Dictionary firms;
    std::string modelChars;
    std::vector<uint32_t> modelStarts;  // per record (local offsets)
    std::vector<Dictionary> dicts = std::vector<Dictionary>(kColumns);
    std::vector<CodeColumn> codes = std::vector<CodeColumn>(kColumns);
    // Local code -> records offering it, of those offering only some of
    // their entries (kOffersSome); the rest are counted from the codes.
    std::vector<std::vector<uint32_t>> offers =
        std::vector<std::vector<uint32_t>>(kColumns);
    std::vector<uint8_t> offerKind;
    std::vector<uint32_t> irregular;  // local record numbers
    std::vector<std::string> irregularMemos;
    std::vector<std::string> irregularUtf8;  // see SearchIndex::Data
    ExtraValues extra;
    // Per column and local code: whether its text fits Windows-1251 (1),
    // not (0) or not asked yet (2).
    std::vector<std::vector<uint8_t>> fits = std::vector<std::vector<uint8_t>>(kColumns);

    // Takes one record: its FIRM, MODEL and PARAMS as stored (UTF-8).
    void Add(int64_t rowid, const std::string_view* v, int paramCount);
    // Takes an irregular memo (UTF-8) and the values it offers the lists.
    void AddIrregular(uint32_t record, std::string_view memo, int paramCount);
    bool Fits(size_t column, uint32_t code, std::string_view value);
    size_t Records() const { return rowids.size(); }
    // Room for up to this many records (the rowids of the stretch), so that
    // the columns do not grow by doubling.
    void Reserve(size_t records) {
        rowids.reserve(records);
        firmOf.reserve(records);
        modelStarts.reserve(records);
        offerKind.reserve(records);
        for (auto& column : codes) column.Reserve(records);
    }
};

}  // namespace silvar::search::detail
