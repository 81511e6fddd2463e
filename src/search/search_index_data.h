#pragma once
// What a SearchIndex holds: shared by its build, its file and its queries.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "search/code_column.h"
#include "search/index_memo.h"
#include "search/search_index.h"

namespace silvar::search {

namespace detail {
struct Stretch;
}

struct SearchIndex::Data {
    const db::Table* table = nullptr;
    uint64_t changeCount = 0;
    size_t records = 0;
    int paramCount = 0;

    std::vector<int64_t> rowids;   // per record, ascending
    std::vector<uint32_t> firmOf;  // per record, code into firms (0-based)
    std::vector<std::string> firms;
    std::string modelChars;
    std::vector<uint32_t> modelStarts;  // per record, plus the end

    struct Column {
        detail::CodeColumn codes;
        std::vector<std::string> values;  // code - 1 -> Windows-1251 value
        std::vector<std::string> folded;  // the same, letter case folded
        std::vector<uint8_t> listed;      // code -> offered by this run's value list
        std::vector<uint32_t> offers;     // code -> records offering it now
    };
    std::vector<Column> columns = std::vector<Column>(kColumns);

    std::vector<uint32_t> irregular;          // records, ascending
    std::vector<std::string> irregularMemos;  // Windows-1251, whole
    // Per irregular memo: empty, or the memo as stored (UTF-8, or bytes that
    // are not) when it holds a character Windows-1251 has not; such a memo
    // is matched on these bytes as the query's LIKE does, its Windows-1251
    // form above (with kForeignCharacter) serves the ranges only.
    std::vector<std::string> irregularUtf8;
    // The values of irregular memos for the lists: Windows-1251, and in
    // UTF-8 those Windows-1251 cannot hold.
    std::vector<std::vector<std::string>> extra = std::vector<std::vector<std::string>>(kColumns);
    std::vector<std::vector<std::string>> extraUtf8 =
        std::vector<std::vector<std::string>>(kColumns);
    // Per record what its memo offers to the value lists: kOffersNone, every
    // non-empty entry it has codes for, or only some of them (the first N of
    // a memo holding more).
    std::vector<uint8_t> offerKind;

    // Since the index was built, loaded or written: whether posts changed it,
    // the records deleted (kept as matching nothing), whether the counts of
    // offers are still known (not after clearing a record offering only
    // some) and whether the irregular memos changed.
    bool changed = false;
    std::unordered_set<uint32_t> deleted;
    bool offersKnown = true;
    bool extraStale = false;

    // What changes posted since the build need: records edited in place keep
    // their model here, and texts find their codes through the lookups
    // (made on the first change).
    std::unordered_map<uint32_t, std::string> editedModels;
    std::unordered_map<std::string, uint32_t> firmLookup;
    std::vector<std::unordered_map<std::string, uint32_t>> valueLookup;

    uint32_t FirmCode(const std::string& firm);
    uint32_t ValueCode(size_t c, const std::string& value);
    // Takes the decoded stretches of records, in rowid order.
    void Merge(std::vector<detail::Stretch>& parts, int threads);

    void ClearRecord(size_t r);
    // Brings one record up to date with the table; false when the index
    // cannot place it (a rowid below the last that it has never seen).
    bool Refresh(db::Table& tel, int64_t rowid, const std::vector<std::string>& fields);
    // The two halves of Refresh: a record read (its firm, model and memo as
    // stored; false when it is new and not after every record known), and a
    // rowid with no record.
    bool Apply(int64_t rowid, const std::string_view* values);
    bool Missing(int64_t rowid);

    // Records matching one criterion among those in candidates (all when null).
    std::vector<uint32_t> Match(const Criterion& c, const std::vector<uint32_t>* candidates) const;
};

}  // namespace silvar::search
