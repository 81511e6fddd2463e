// The search index's build: the records read in stretches (on several
// threads when the table file is read directly) and merged.
#include "search/search_index.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/dataset.h"
#include "search/index_stretch.h"
#include "search/search_index_data.h"

namespace silvar::search {

using namespace detail;

namespace {

struct Stopped {};

// Runs task(i) for i in 0..count-1 on up to threads threads (the caller's
// among them); the first exception is passed on once all have ended.
// task(i, worker): worker numbers the thread (0 .. threads-1).
void RunTasks(size_t count, int threads, const std::function<void(size_t, size_t)>& task) {
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&](size_t worker) {
        for (size_t i; (i = next.fetch_add(1)) < count;) try {
                task(i, worker);
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (!failure) failure = std::current_exception();
                next = count;
            }
    };
    std::vector<std::thread> pool;
    const size_t extra =
        std::min(count, static_cast<size_t>(std::max(1, threads))) - (count ? 1 : 0);
    for (size_t t = 0; t < extra; ++t) pool.emplace_back(work, t + 1);
    work(0);
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

// The parts' records, in order, become the index's; every dictionary is
// merged in part order, so codes, value order and lists are those of one
// pass over the same records.
void SearchIndex::Data::Merge(std::vector<Stretch>& parts, int threads) {
    Data& d = *this;
    size_t total = 0;
    for (const Stretch& p : parts) total += p.Records();
    d.records = total;
    d.rowids.reserve(total);
    d.firmOf.reserve(total);
    d.modelStarts.reserve(total + 1);
    std::vector<size_t> offsets;
    {
        Dictionary firms;
        for (Stretch& p : parts) {
            offsets.push_back(d.rowids.size());
            std::vector<uint32_t> remap(p.firms.Count() + 1, 0);
            for (uint32_t k = 1; k <= p.firms.Count(); ++k)
                remap[k] = firms.Intern(p.firms.View(k));
            d.rowids.insert(d.rowids.end(), p.rowids.begin(), p.rowids.end());
            for (uint32_t f : p.firmOf) d.firmOf.push_back(remap[f] - 1);
            const auto base = static_cast<uint32_t>(d.modelChars.size());
            for (uint32_t s : p.modelStarts) d.modelStarts.push_back(base + s);
            d.modelChars += p.modelChars;
            d.offerKind.insert(d.offerKind.end(), p.offerKind.begin(), p.offerKind.end());
            for (size_t k = 0; k < p.irregular.size(); ++k) {
                d.irregular.push_back(static_cast<uint32_t>(offsets.back() + p.irregular[k]));
                d.irregularMemos.push_back(std::move(p.irregularMemos[k]));
                d.irregularUtf8.push_back(std::move(p.irregularUtf8[k]));
            }
            std::vector<uint32_t>().swap(p.firmOf);
            std::string().swap(p.modelChars);
        }
        d.modelStarts.push_back(static_cast<uint32_t>(d.modelChars.size()));
        for (uint32_t f = 1; f <= firms.Count(); ++f) d.firms.push_back(Name(firms.View(f)));
    }
    // Per parameter: its dictionary, its list counts, then its codes, each
    // part's codes freed once copied (so the parts' copies and the final
    // columns are not all held at once).
    RunTasks(SearchIndex::kColumns, threads, [&](size_t c, size_t) {
        Dictionary merged;
        std::vector<uint32_t> offers;
        std::vector<std::vector<uint32_t>> remaps(parts.size());
        for (size_t p = 0; p < parts.size(); ++p) {
            const Dictionary& local = parts[p].dicts[c];
            auto& remap = remaps[p];
            remap.assign(local.Count() + 1, 0);
            for (uint32_t k = 1; k <= local.Count(); ++k) remap[k] = merged.Intern(local.View(k));
            // The records offering every entry, counted from their codes (an
            // empty value is never offered), with those offering some.
            std::vector<uint32_t> counts = parts[p].offers[c];
            counts.resize(local.Count() + 1, 0);
            const uint8_t* kinds = d.offerKind.data() + offsets[p];
            parts[p].codes[c].ForEachCode([&](size_t r, uint32_t code) {
                counts[code] += kinds[r] == kOffersAll;
            });
            for (uint32_t k = 1; k < counts.size(); ++k)
                if (counts[k] && !local.View(k).empty()) {
                    if (offers.size() <= remap[k]) offers.resize(remap[k] + 1, 0);
                    offers[remap[k]] += counts[k];
                }
        }
        Column& column = d.columns[c];
        column.values.reserve(merged.Count());
        column.folded.reserve(merged.Count());
        for (uint32_t code = 1; code <= merged.Count(); ++code) {
            column.values.push_back(ToCp1251(merged.View(code)));
            column.folded.push_back(Folded(column.values.back()));
        }
        column.offers = std::move(offers);
        column.offers.resize(column.values.size() + 1, 0);
        column.listed.assign(column.offers.size(), 0);
        for (size_t k = 0; k < column.offers.size(); ++k) column.listed[k] = column.offers[k] != 0;
        column.codes.Resize(1);
        column.codes.Set(0, merged.Count());  // widens to what the codes need
        column.codes.Resize(total);
        for (size_t p = 0; p < parts.size(); ++p) {
            CodeColumn& from = parts[p].codes[c];
            column.codes.Place(offsets[p], from, remaps[p]);  // remap[0] is 0: no entry
            from = CodeColumn();
        }
    });
    std::unordered_set<std::string> seen;
    for (size_t c = 0; c < static_cast<size_t>(SearchIndex::kColumns); ++c) {
        seen.clear();
        for (Stretch& p : parts)
            for (auto& v : p.extra.cp1251[c])
                if (seen.insert(v).second) d.extra[c].push_back(std::move(v));
        seen.clear();
        for (Stretch& p : parts)
            for (auto& v : p.extra.utf8[c])
                if (seen.insert(v).second) d.extraUtf8[c].push_back(std::move(v));
    }
}

int SearchIndex::DefaultThreads() {
    // The processors this process may run on (a narrowed affinity counts).
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

SearchIndex SearchIndex::Build(db::Table& tel, int paramCount, int threads) {
    if (threads <= 0) threads = DefaultThreads();
    const uint64_t changeCount = tel.ChangeCount();
    // Posts of an open transaction are seen only through the table's own
    // connection.
    if (threads == 1 || tel.InTransaction()) {
        SearchIndex index;
        std::vector<Stretch> parts(1);
        tel.ScanColumns(ScanFields(), [&](int64_t rowid, const std::string_view* v) {
            parts[0].Add(rowid, v, paramCount);
        });
        index.d_->paramCount = paramCount;
        index.d_->Merge(parts, 1);
        index.Attach(tel, changeCount);
        return index;
    }
    SearchIndex index = *BuildFromFile(tel.FilePath(), paramCount, threads);
    index.Attach(tel, changeCount);
    // Whatever the table's own connection did meanwhile (nothing when
    // called on its thread) is brought in, or the slow way is taken.
    if (!index.IsCurrentFor(tel) && !index.CatchUp(tel)) return Build(tel, paramCount, 1);
    return index;
}

std::optional<SearchIndex> SearchIndex::BuildFromFile(const std::string& path, int paramCount,
                                                      int threads, const std::atomic<bool>* stop) {
    if (threads <= 0) threads = DefaultThreads();
    const std::string table = std::filesystem::path(path).stem().string();
    int64_t least = 0, greatest = -1;
    {
        db::TableFileReader reader(path, table);
        if (!reader.RowidBounds(least, greatest)) greatest = least - 1;
    }
    // A few stretches per thread, so that one slow stretch (photos) does not
    // hold the others up.
    const uint64_t span = greatest >= least ? static_cast<uint64_t>(greatest - least) + 1 : 0;
    const size_t partCount =
        span == 0 ? 0 : static_cast<size_t>(std::min<uint64_t>(span, uint64_t(threads) * 4));
    std::vector<Stretch> parts(partCount);
    // Each worker reads through a connection of its own.
    std::vector<std::unique_ptr<db::TableFileReader>> readers(static_cast<size_t>(threads));
    try {
        RunTasks(partCount, threads, [&](size_t p, size_t worker) {
            if (stop && *stop) throw Stopped{};
            const int64_t from = least + static_cast<int64_t>(span * p / partCount);
            const int64_t to = least + static_cast<int64_t>(span * (p + 1) / partCount) - 1;
            auto& reader = readers[worker];
            if (!reader) reader = std::make_unique<db::TableFileReader>(path, table);
            Stretch& part = parts[p];
            part.Reserve(static_cast<size_t>(to - from + 1));
            size_t seen = 0;
            reader->Scan(ScanFields(), from, to, [&](int64_t rowid, const std::string_view* v) {
                if (stop && (++seen & 1023) == 0 && *stop) throw Stopped{};
                part.Add(rowid, v, paramCount);
            });
        });
    } catch (const Stopped&) {
        return std::nullopt;
    }
    readers.clear();
    SearchIndex index;
    index.d_->paramCount = paramCount;
    index.d_->Merge(parts, threads);
    return index;
}

void SearchIndex::Attach(const db::Table& tel, uint64_t changeCount) {
    d_->table = &tel;
    d_->changeCount = changeCount;
}

}  // namespace silvar::search
