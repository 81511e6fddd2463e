#include "search/search_index_data.h"

#include <algorithm>

#include "catalog/phone_record.h"
#include "platform/dataset.h"

namespace silvar::search {

using namespace detail;

uint32_t SearchIndex::Data::FirmCode(const std::string& firm) {
    if (firmLookup.empty())
        for (uint32_t f = 0; f < firms.size(); ++f) firmLookup.emplace(firms[f], f);
    auto [it, added] = firmLookup.emplace(firm, static_cast<uint32_t>(firms.size()));
    if (added) firms.push_back(firm);
    return it->second;
}

uint32_t SearchIndex::Data::ValueCode(size_t c, const std::string& value) {
    if (valueLookup.empty()) valueLookup.resize(kColumns);
    auto& lookup = valueLookup[c];
    Column& column = columns[c];
    if (lookup.empty())
        for (uint32_t k = 0; k < column.values.size(); ++k)
            lookup.emplace(column.values[k], k + 1);
    auto [it, added] = lookup.emplace(value, static_cast<uint32_t>(column.values.size() + 1));
    if (added) {
        column.values.push_back(value);
        column.folded.push_back(Folded(value));
        column.listed.push_back(0);  // the lists of this run stay as they were filled
        column.offers.push_back(0);
    }
    return it->second;
}

void SearchIndex::Data::ClearRecord(size_t r) {
    if (offerKind[r] == kOffersSome) offersKnown = false;
    for (auto& column : columns) {
        const uint32_t code = column.codes.Get(r);
        if (offerKind[r] == kOffersAll && code && !column.values[code - 1].empty())
            --column.offers[code];
        column.codes.Set(r, 0);
    }
    offerKind[r] = kOffersNone;
    const auto it = std::lower_bound(irregular.begin(), irregular.end(), r);
    if (it != irregular.end() && *it == r) {
        irregularMemos.erase(irregularMemos.begin() + (it - irregular.begin()));
        irregularUtf8.erase(irregularUtf8.begin() + (it - irregular.begin()));
        irregular.erase(it);
        extraStale = true;
    }
}

bool SearchIndex::Data::Refresh(db::Table& tel, int64_t rowid, const std::vector<std::string>& fields) {
    bool present = false;
    bool fits = true;
    tel.ScanColumns(
        fields,
        [&](int64_t, const std::string_view* v) {
            present = true;
            fits = Apply(rowid, v);
        },
        rowid);
    return present ? fits : Missing(rowid);
}

bool SearchIndex::Data::Missing(int64_t rowid) {
    const auto at = std::lower_bound(rowids.begin(), rowids.end(), rowid);
    if (at == rowids.end() || *at != rowid) return true;  // never seen, and gone
    const auto r = static_cast<size_t>(at - rowids.begin());
    ClearRecord(r);  // deleted: matches nothing any more
    deleted.insert(static_cast<uint32_t>(r));
    return true;
}

bool SearchIndex::Data::Apply(int64_t rowid, const std::string_view* v) {
    const auto at = std::lower_bound(rowids.begin(), rowids.end(), rowid);
    const bool known = at != rowids.end() && *at == rowid;
    const auto r = static_cast<size_t>(at - rowids.begin());
    // Never seen and not the last: a record the index cannot place.
    if (!known && r != records) return false;
    if (known) {
        ClearRecord(r);
        firmOf[r] = FirmCode(ToCp1251(v[0]));
        // Only a model that changed is kept apart (the file is then written
        // with the models' text taken again).
        std::string model = ToCp1251(v[1]);
        const auto edited = editedModels.find(static_cast<uint32_t>(r));
        if (edited != editedModels.end())
            edited->second = std::move(model);
        else if (std::string_view(modelChars).substr(modelStarts[r],
                                                     modelStarts[r + 1] - modelStarts[r]) != model)
            editedModels.emplace(static_cast<uint32_t>(r), std::move(model));
    } else {
        rowids.push_back(rowid);
        firmOf.push_back(FirmCode(ToCp1251(v[0])));
        modelChars += ToCp1251(v[1]);
        modelStarts.push_back(static_cast<uint32_t>(modelChars.size()));
        for (auto& column : columns) column.codes.Append();
        offerKind.push_back(kOffersNone);
        ++records;
    }
    deleted.erase(static_cast<uint32_t>(r));
    Entry entries[kColumns];
    int count = 0;
    // A memo with a character Windows-1251 has not is left to the
    // LIKE on its own bytes (see irregularUtf8).
    const bool fits = FitsCp1251(v[2]);
    if (fits && ParseRegular(v[2], entries, count)) {
        const int offered = count >= paramCount ? paramCount : 0;
        for (int e = 0; e < count; ++e) {
            const auto id = static_cast<size_t>(entries[e].id);
            const uint32_t code = ValueCode(id, ToCp1251(entries[e].value));
            columns[id].codes.Set(r, code);
            if (e < offered && !entries[e].value.empty()) ++columns[id].offers[code];
        }
        offerKind[r] = offered == 0       ? kOffersNone
                       : offered == count ? kOffersAll
                                          : kOffersSome;
    } else {
        extraStale = true;
        const auto pos = std::lower_bound(irregular.begin(), irregular.end(), r);
        const auto k = pos - irregular.begin();
        irregularMemos.insert(irregularMemos.begin() + k, ToCp1251(v[2]));
        irregularUtf8.insert(irregularUtf8.begin() + k, fits ? std::string() : std::string(v[2]));
        irregular.insert(pos, static_cast<uint32_t>(r));
    }
    return true;
}

std::vector<uint32_t> SearchIndex::Data::Match(const Criterion& c, const std::vector<uint32_t>* candidates) const {
    const std::string want = Folded(c.value);
    std::vector<int> cols;
    std::vector<std::vector<uint8_t>> matches;
    for (int col : ColumnsEndingWith(c.param)) {
        const Column& column = columns[static_cast<size_t>(col)];
        std::vector<uint8_t> m(column.values.size() + 1, 0);
        bool any = false;
        for (size_t k = 0; k < column.folded.size(); ++k)
            if (column.folded[k].compare(0, want.size(), want) == 0) {
                m[k + 1] = 1;
                any = true;
            }
        if (!any) continue;
        cols.push_back(col);
        matches.push_back(std::move(m));
    }
    std::vector<uint32_t> out;
    if (cols.empty()) return out;
    if (!candidates) {
        std::vector<uint8_t> hit(records, 0);
        for (size_t i = 0; i < cols.size(); ++i)
            columns[static_cast<size_t>(cols[i])].codes.ForEachMatch(
                matches[i], [&](size_t r) { hit[r] = 1; });
        for (size_t r = 0; r < records; ++r)
            if (hit[r]) out.push_back(static_cast<uint32_t>(r));
        return out;
    }
    for (uint32_t r : *candidates)
        for (size_t i = 0; i < cols.size(); ++i)
            if (matches[i][columns[static_cast<size_t>(cols[i])].codes.Get(r)]) {
                out.push_back(r);
                break;
            }
    return out;
}

}  // namespace silvar::search
