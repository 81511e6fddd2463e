#include "search/search_index.h"

#include <algorithm>
#include <unordered_set>

#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "platform/text.h"
#include "search/search_index_data.h"

namespace silvar::search {

using namespace detail;

SearchIndex::SearchIndex() : d_(std::make_unique<Data>()) {}
SearchIndex::~SearchIndex() = default;
SearchIndex::SearchIndex(SearchIndex&&) noexcept = default;
SearchIndex& SearchIndex::operator=(SearchIndex&&) noexcept = default;

bool SearchIndex::CatchUp(db::Table& tel) {
    Data& d = *d_;
    if (d.table != &tel || !tel.Active()) return false;
    auto rows = tel.RowsChangedSince(d.changeCount);
    if (!rows) return false;
    std::sort(rows->begin(), rows->end());
    rows->erase(std::unique(rows->begin(), rows->end()), rows->end());
    const std::vector<std::string> fields = {
        std::string(catalog::kFirm), std::string(catalog::kModel), std::string(catalog::kParams)};
    for (int64_t rowid : *rows)
        if (!d.Refresh(tel, rowid, fields)) return false;
    if (!rows->empty()) d.changed = true;
    d.changeCount = tel.ChangeCount();
    return true;
}

bool SearchIndex::CatchUpWith(db::Table& tel, std::vector<int64_t> rowids) {
    Data& d = *d_;
    if (!tel.Active()) return false;
    std::sort(rowids.begin(), rowids.end());
    rowids.erase(std::unique(rowids.begin(), rowids.end()), rowids.end());
    const std::vector<std::string> fields = {
        std::string(catalog::kFirm), std::string(catalog::kModel), std::string(catalog::kParams)};
    // One statement for them all, each record applied as Refresh would, in
    // rowid order; the rowids the table has no record of, as they come.
    size_t next = 0;
    bool placed = true;
    tel.ScanColumns(fields, rowids, [&](int64_t rowid, const std::string_view* v) {
        if (!placed) return;
        while (next < rowids.size() && rowids[next] != rowid) d.Missing(rowids[next++]);
        ++next;
        placed = d.Apply(rowid, v);
    });
    if (!placed) return false;
    while (next < rowids.size()) d.Missing(rowids[next++]);
    if (!rowids.empty()) d.changed = true;
    d.table = &tel;
    d.changeCount = tel.ChangeCount();
    return true;
}

bool SearchIndex::CatchUpWithRecords(std::vector<StoredRecord> written,
                                     std::vector<int64_t> removed) {
    Data& d = *d_;
    std::sort(written.begin(), written.end(),
              [](const StoredRecord& a, const StoredRecord& b) { return a.rowid < b.rowid; });
    std::sort(removed.begin(), removed.end());
    // In rowid order, as CatchUpWith applies them.
    size_t w = 0, r = 0;
    int64_t last = 0;
    bool first = true;
    while (w < written.size() || r < removed.size()) {
        const bool write =
            r == removed.size() || (w < written.size() && written[w].rowid < removed[r]);
        const int64_t rowid = write ? written[w].rowid : removed[r];
        if (!first && rowid == last) return false;  // the same rowid twice
        first = false;
        last = rowid;
        if (write) {
            const StoredRecord& record = written[w++];
            const std::string_view v[3] = {record.firm, record.model, record.params};
            if (!d.Apply(rowid, v)) return false;
        } else {
            d.Missing(removed[r++]);
        }
    }
    if (!written.empty() || !removed.empty()) d.changed = true;
    return true;
}

bool SearchIndex::IsCurrentFor(const db::Table& tel) const {
    return d_->table == &tel && tel.Active() && d_->changeCount == tel.ChangeCount();
}

size_t SearchIndex::RecordCount() const { return d_->records; }

std::string SearchIndex::Firm(uint32_t record) const { return d_->firms[d_->firmOf[record]]; }

std::string SearchIndex::Model(uint32_t record) const {
    if (const auto it = d_->editedModels.find(record); it != d_->editedModels.end())
        return it->second;
    const uint32_t b = d_->modelStarts[record];
    return d_->modelChars.substr(b, d_->modelStarts[record + 1] - b);
}

bool SearchIndex::Answers(const Criterion& criterion) {
    return criterion.param >= 0 && criterion.param < kColumns && !criterion.value.empty() &&
           criterion.value.find_first_of("%_:|") == std::string::npos;
}

std::optional<std::vector<uint32_t>> SearchIndex::Find(
    const std::vector<Criterion>& criteria) const {
    if (criteria.empty()) return std::vector<uint32_t>{};
    for (const Criterion& c : criteria)
        if (!Answers(c)) return std::nullopt;
    std::vector<uint32_t> found = d_->Match(criteria[0], nullptr);
    for (size_t i = 1; i < criteria.size() && !found.empty(); ++i)
        found = d_->Match(criteria[i], &found);
    // Irregular memos: the LIKE itself.
    std::vector<std::string> patterns;
    for (const Criterion& c : criteria) patterns.push_back(LikePattern(c));
    std::vector<uint32_t> extra;
    std::vector<std::string> utf8Patterns;
    for (size_t k = 0; k < d_->irregular.size(); ++k) {
        const std::string& foreign = d_->irregularUtf8[k];
        bool all = true;
        for (size_t i = 0; i < patterns.size() && all; ++i) {
            if (foreign.empty()) {
                all = text::LikeMatch(patterns[i], d_->irregularMemos[k]);
                continue;
            }
            // The stored bytes, as the query's LIKE takes them: the text as
            // UTF-8, or bytes against the pattern's own UTF-8 bytes.
            if (const auto match = text::LikeMatchUtf8(patterns[i], foreign)) {
                all = *match;
                continue;
            }
            if (utf8Patterns.empty())
                for (const auto& p : patterns) utf8Patterns.push_back(text::Cp1251ToUtf8(p));
            all = text::LikeMatch(utf8Patterns[i], foreign);
        }
        if (all) extra.push_back(d_->irregular[k]);
    }
    if (!extra.empty()) {
        std::vector<uint32_t> merged;
        merged.reserve(found.size() + extra.size());
        std::merge(found.begin(), found.end(), extra.begin(), extra.end(),
                   std::back_inserter(merged));
        found = std::move(merged);
    }
    return found;
}

std::vector<std::string> SearchIndex::ListValues(int n) const {
    std::vector<std::string> out;
    if (n < 0 || n >= kColumns) return out;
    const Data::Column& column = d_->columns[static_cast<size_t>(n)];
    std::unordered_set<std::string> seen;
    for (size_t k = 0; k < column.values.size(); ++k)
        if (column.listed[k + 1]) {
            out.push_back(column.values[k]);
            seen.insert(column.values[k]);
        }
    for (const auto& v : d_->extra[static_cast<size_t>(n)])
        if (seen.insert(v).second) out.push_back(v);
    return out;
}

std::vector<std::string> SearchIndex::ListValuesUtf8(int n) const {
    if (n < 0 || n >= kColumns) return {};
    return d_->extraUtf8[static_cast<size_t>(n)];
}

size_t SearchIndex::IrregularCount() const { return d_->irregular.size(); }

size_t SearchIndex::MemoryBytes() const {
    size_t bytes = d_->rowids.capacity() * 8 + d_->firmOf.capacity() * 4 +
                   d_->offerKind.capacity() + d_->modelChars.capacity() +
                   d_->modelStarts.capacity() * 4;
    for (const auto& column : d_->columns) {
        bytes += column.codes.Bytes() + column.listed.capacity() + column.offers.capacity() * 4;
        for (const auto& v : column.values) bytes += v.capacity() * 2 + 2 * sizeof(std::string);
    }
    for (const auto& m : d_->irregularMemos) bytes += m.capacity() + sizeof(std::string) + 4;
    for (const auto& m : d_->irregularUtf8) bytes += m.capacity() + sizeof(std::string);
    return bytes;
}

size_t SearchIndex::ValueCount(int n) const {
    return d_->columns[static_cast<size_t>(n)].values.size();
}

const std::string& SearchIndex::Value(int n, uint32_t code) const {
    return d_->columns[static_cast<size_t>(n)].values[code - 1];
}

std::vector<uint32_t> SearchIndex::RecordsWithCode(int n, const std::vector<uint8_t>& wanted,
                                                   const std::vector<uint32_t>* candidates) const {
    const CodeColumn& codes = d_->columns[static_cast<size_t>(n)].codes;
    std::vector<uint8_t> m(wanted);
    m.resize(d_->columns[static_cast<size_t>(n)].values.size() + 1, 0);
    m[0] = 0;
    std::vector<uint32_t> out;
    if (!candidates) {
        codes.ForEachMatch(m, [&](size_t r) { out.push_back(static_cast<uint32_t>(r)); });
        return out;
    }
    for (uint32_t r : *candidates)
        if (m[codes.Get(r)]) out.push_back(r);
    return out;
}

uint32_t SearchIndex::IrregularRecord(size_t k) const { return d_->irregular[k]; }

const std::string& SearchIndex::IrregularMemo(size_t k) const { return d_->irregularMemos[k]; }

std::vector<uint32_t> SearchIndex::RecordsOfMaker(std::string_view maker,
                                                  const std::vector<uint32_t>* candidates) const {
    const Data& d = *d_;
    std::vector<uint8_t> wanted(d.firms.size());
    for (size_t f = 0; f < d.firms.size(); ++f) wanted[f] = MakerMatches(maker, d.firms[f]);
    std::vector<uint32_t> out;
    auto take = [&](uint32_t r) {
        if (wanted[d.firmOf[r]] && !d.deleted.count(r)) out.push_back(r);
    };
    if (candidates) {
        for (uint32_t r : *candidates) take(r);
    } else {
        for (uint32_t r = 0; r < d.records; ++r) take(r);
    }
    return out;
}

std::vector<std::string> SearchIndex::ListMakers() const {
    const Data& d = *d_;
    std::vector<uint8_t> listed(d.firms.size());
    std::vector<std::string> out;
    for (uint32_t r = 0; r < d.records; ++r) {
        const uint32_t f = d.firmOf[r];
        if (listed[f] || d.deleted.count(r)) continue;
        listed[f] = 1;
        out.push_back(d.firms[f]);
    }
    return out;
}

}  // namespace silvar::search
