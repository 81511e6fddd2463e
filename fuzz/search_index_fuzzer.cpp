// libFuzzer harness of the search index file's loader. An input is an
// index file after its stamp: the harness puts the header in front (the
// first bytes, the checksum of what follows, a fixed stamp), so that the
// fuzzer's bytes reach the structure checks behind the checksum; the record
// and parameter counts are taken from the input as the loader expects them.
// A file the loader takes must serve every record, value list and search
// without a throw or a sanitizer report, and write back the very bytes it
// was read from. Any other outcome aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/crc32c.h"
#include "search/index_file.h"
#include "search/range_index.h"
#include "search/range_values.h"
#include "search/search_index.h"

using silvar::search::SearchIndex;

namespace {

using silvar::search::detail::kMagic;  // the file's own, so a new version is fuzzed too

template <class T>
T At(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void Exercise(const SearchIndex& index) {
    const size_t records = index.RecordCount();
    size_t bytes = 0;
    for (uint32_t r = 0; r < records && r < 4096; ++r)
        bytes += index.Firm(r).size() + index.Model(r).size();
    for (int n = -1; n <= SearchIndex::kColumns; ++n)
        bytes += index.ListValues(n).size() + index.ListValuesUtf8(n).size();
    const std::vector<std::vector<silvar::search::Criterion>> searches = {
        {{0, "a"}}, {{1, "1"}}, {{6, "x"}, {16, "1"}}, {{66, "\xC4"}}, {{3, "?"}}};
    for (const auto& criteria : searches) {
        const auto found = index.Find(criteria);
        if (!found) std::abort();  // every one of them is answerable
        uint32_t last = 0;
        for (size_t i = 0; i < found->size(); ++i) {
            const uint32_t r = (*found)[i];
            if (r >= records || (i && r <= last)) std::abort();
            last = r;
            bytes += index.Model(r).size();
        }
    }
    const silvar::search::RangeIndex ranges(index);
    const std::vector<silvar::search::RangeCriterion> wanted = {{0, 0.0, 1e9}, {3, std::nullopt, 5.0}};
    const auto inRange = ranges.FindAll(index, {{0, "1"}}, wanted);
    if (inRange)
        for (uint32_t r : *inRange)
            if (r >= records) std::abort();
    (void)bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The record count (8 bytes) and parameter count (4) open the input.
    if (size < 12) return 0;
    const auto records = At<uint64_t>(data);
    const auto params = At<int32_t>(data + 8);
    if (records > (uint64_t{1} << 24)) return 0;
    const SearchIndex::CatalogStamp stamp{12345, 678, 9};
    std::string stampBytes;
    stampBytes.append(reinterpret_cast<const char*>(&stamp.size), 8);
    stampBytes.append(reinterpret_cast<const char*>(&stamp.mtime), 8);
    stampBytes.append(reinterpret_cast<const char*>(&stamp.counter), 4);
    const std::string payload = stampBytes + std::string(reinterpret_cast<const char*>(data), size);
    const uint32_t checksum = silvar::crc32c::Of(payload);
    std::string file(kMagic, sizeof kMagic);
    file.append(reinterpret_cast<const char*>(&checksum), sizeof checksum);
    file += payload;
    try {
        auto index = SearchIndex::FromBytes(file, stamp, static_cast<size_t>(records), params);
        // A checksum that does not fit is always refused.
        std::string damaged = file;
        damaged[sizeof kMagic] ^= 1;
        if (SearchIndex::FromBytes(damaged, stamp, static_cast<size_t>(records), params))
            std::abort();
        if (!index) return 0;
        Exercise(*index);
        if (index->Serialize(stamp) != file) std::abort();
    } catch (const std::exception&) {
        std::abort();  // the loader and a loaded index never throw
    }
    return 0;
}
