#include "search/index_stretch.h"

#include <algorithm>
#include <iterator>

#include "catalog/memo.h"
#include "search/index_memo.h"

namespace silvar::search::detail {

void Stretch::Add(int64_t rowid, const std::string_view* v, int paramCount) {
    const auto r = static_cast<uint32_t>(rowids.size());
    rowids.push_back(rowid);
    firmOf.push_back(firms.Intern(v[0]));
    modelStarts.push_back(static_cast<uint32_t>(modelChars.size()));
    AppendName(modelChars, v[1]);
    Entry parsed[kColumns];
    uint32_t record[kColumns] = {};
    int count = 0;
    bool regular = ParseRegular(v[2], parsed, count);
    if (regular) {
        for (int e = 0; e < count; ++e) {
            const auto id = static_cast<size_t>(parsed[e].id);
            record[id] = dicts[id].Intern(parsed[e].value);
            // A value with a character Windows-1251 has not leaves the
            // record to the LIKE on its own bytes, as an irregular memo.
            if (!parsed[e].ascii && !Fits(id, record[id], parsed[e].value)) regular = false;
        }
    }
    if (regular) {
        // ReadParamsMemo(memo, N) gives the first N entries, none when
        // the memo is empty or holds fewer (malformed).
        const int offered = count >= paramCount ? paramCount : 0;
        // A record offering all its entries (nearly every one) is counted
        // at the merge from its codes, a column at a time.
        if (offered != count)
            for (int e = 0; e < offered; ++e) {
                const auto id = static_cast<size_t>(parsed[e].id);
                if (parsed[e].value.empty()) continue;
                const uint32_t code = record[id];
                if (offers[id].size() <= code) offers[id].resize(code + 1, 0);
                ++offers[id][code];
            }
        offerKind.push_back(offered == 0       ? kOffersNone
                            : offered == count ? kOffersAll
                                               : kOffersSome);
    } else {
        std::fill(std::begin(record), std::end(record), 0);
        offerKind.push_back(kOffersNone);
        AddIrregular(r, v[2], paramCount);
    }
    for (size_t c = 0; c < codes.size(); ++c) codes[c].Push(record[c]);
}

void Stretch::AddIrregular(uint32_t r, std::string_view memo, int paramCount) {
    irregular.push_back(r);
    irregularMemos.push_back(ToCp1251(memo));
    const bool whole = FitsCp1251(memo);
    irregularUtf8.emplace_back(whole ? std::string_view() : memo);
    extra.Add(irregularMemos.back(), irregularUtf8.back(), paramCount);
}

bool Stretch::Fits(size_t column, uint32_t code, std::string_view value) {
    auto& known = fits[column];
    if (known.size() < code) known.resize(code, 2);
    uint8_t& k = known[code - 1];
    if (k == 2) k = FitsCp1251(value) ? 1 : 0;
    return k == 1;
}

}  // namespace silvar::search::detail
