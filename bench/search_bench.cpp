// Speed and memory of the search on a catalog of a million models, each fast
// path beside the naive way:
//   - the value lists: one pass building the search index, which holds the
//     distinct values, beside the record walk that offers every entry to a
//     list through a linear duplicate scan;
//   - a search with 1 and with 3 criteria, to the result tree filled: the
//     index beside the plain LIKE scan over the memos through the query;
//   - a search with two ranges (weight to 100 g, year from 2003) and one text
//     criterion (a clamshell), to the result tree filled: the index with
//     its number column beside the plain scan that reads and parses every
//     memo;
//   - the bytes the index adds (counters index_MB and rss_MB).
//
//   search_bench [--benchmark_filter=...] [--models=N] [--photo-every=K]
//
// The catalog is generated once into the build folder (bench-cache/) and
// shared with dataset_bench. Targets: value lists <= 1 s, each search
// <= 100 ms, index <= 200 MB.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalog/memo.h"
#include "catalog/model_tree.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_generator.h"
#include "platform/dataset.h"
#include "platform/text.h"
#include "search/background_index.h"
#include "search/range_index.h"
#include "search/range_values.h"
#include "search/search_index.h"
#include "search/search_query.h"

using namespace silvar;

namespace {

bench::CatalogOptions g_options = [] {
    bench::CatalogOptions o;
    o.models = 1'000'000;
    o.photoEvery = 1;
    return o;
}();

const std::string& SystemFolder() {
    static const std::string folder = bench::CachedCatalog(SILVAR_BENCH_CACHE, g_options);
    return folder;
}

bench::OpenCatalog& Catalog() {
    static bench::OpenCatalog c(SystemFolder());
    return c;
}

// Anonymous resident memory: what the process itself holds, without the
// catalog file's pages that the engine maps.
double RssMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024.0;
    return 0;
}

std::string CatalogFile() { return SystemFolder() + "/phones.db"; }
std::string IndexFile() { return SystemFolder() + "/search.idx"; }

const search::SearchIndex& Index() {
    static const search::SearchIndex index =
        search::SearchIndex::Build(Catalog().tel, catalog::kParamCount);
    return index;
}

// The value lists as the boxes get them: shown form, distinct.
size_t ListsFromIndex(const search::SearchIndex& index) {
    size_t items = 0;
    for (int n = 0; n < catalog::kParamCount; ++n) {
        std::vector<std::string> shown;
        for (const auto& v : index.ListValues(n)) shown.push_back(search::ShownValue(v));
        std::sort(shown.begin(), shown.end());
        items += static_cast<size_t>(std::unique(shown.begin(), shown.end()) - shown.begin());
    }
    return items;
}

// The first run on a catalog: a pass over the table builds the index (and
// keeps it in its file for the next run). Arg: threads; 1 is the one pass
// through the table's own connection, 0 all the hardware threads.
void BM_FillValueLists_FirstRun(benchmark::State& state) {
    Catalog();
    const int threads = static_cast<int>(state.range(0));
    size_t items = 0;
    double before = 0, after = 0, indexMb = 0;
    double peak = 0;
    for (auto _ : state) {
        before = RssMegabytes();
        // The highest anonymous memory while the build runs, sampled.
        std::atomic<bool> building{true};
        std::thread sampler([&] {
            while (building) {
                peak = std::max(peak, RssMegabytes() - before);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        const search::SearchIndex index =
            search::SearchIndex::Build(Catalog().tel, catalog::kParamCount, threads);
        building = false;
        sampler.join();
        items = ListsFromIndex(index);
        after = RssMegabytes();
        indexMb = static_cast<double>(index.MemoryBytes()) / (1024.0 * 1024.0);
        state.PauseTiming();
        index.Save(IndexFile(), CatalogFile());
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["index_MB"] = indexMb;
    state.counters["rss_MB"] = after - before;
    state.counters["threads"] = threads ? threads : search::SearchIndex::DefaultThreads();
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_FillValueLists_FirstRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

// The first run with the index made on a thread from the switch to search
// mode on: the time from opening the criteria frame to the lists, when the
// switch came Arg milliseconds earlier (the thread also writes the index
// file). The index file is removed before each run, so it is built.
void BM_FillValueLists_HeadStart(benchmark::State& state) {
    Catalog();
    const auto ahead = std::chrono::milliseconds(state.range(0));
    size_t items = 0;
    std::unique_ptr<search::BackgroundIndexBuild> build;
    for (auto _ : state) {
        state.PauseTiming();
        build.reset();  // its index file written
        std::filesystem::remove(IndexFile());
        build = std::make_unique<search::BackgroundIndexBuild>();
        build->Start(Catalog().tel, catalog::kParamCount, IndexFile());
        std::this_thread::sleep_for(ahead);
        state.ResumeTiming();
        const auto index = build->Take(Catalog().tel);
        if (!index) {
            state.SkipWithError("the background build gave no index");
            break;
        }
        items = ListsFromIndex(*index);
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_FillValueLists_HeadStart)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(3000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Every later run: the index file of the same catalog.
void BM_FillValueLists_IndexFile(benchmark::State& state) {
    Catalog();
    {
        const auto index = search::SearchIndex::Load(IndexFile(), CatalogFile(), Catalog().tel,
                                                     catalog::kParamCount);
        if (!index)
            search::SearchIndex::Build(Catalog().tel, catalog::kParamCount)
                .Save(IndexFile(), CatalogFile());
    }
    size_t items = 0;
    double before = 0, after = 0;
    for (auto _ : state) {
        before = RssMegabytes();
        const auto index = search::SearchIndex::Load(IndexFile(), CatalogFile(), Catalog().tel,
                                                     catalog::kParamCount);
        if (!index) {
            state.SkipWithError("the index file was not taken");
            break;
        }
        items = ListsFromIndex(*index);
        after = RssMegabytes();
    }
    state.counters["items"] = static_cast<double>(items);
    state.counters["rss_MB"] = after - before;
}
BENCHMARK(BM_FillValueLists_IndexFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The walk of the table offering every entry through AddUniqueItem's linear
// scan of the box's items.
void BM_FillValueLists_LinearScan(benchmark::State& state) {
    db::Table& tel = Catalog().tel;
    size_t items = 0;
    for (auto _ : state) {
        std::vector<std::vector<std::string>> lists(catalog::kParamCount);
        tel.First();
        const int count = tel.RecordCount();
        for (int i = 0; i < count; ++i) {
            const auto entries =
                catalog::ReadParamsMemo(tel.FieldAsText(catalog::kParams), catalog::kParamCount);
            if (entries)
                for (const auto& e : *entries) {
                    if (e.Id < 0 || e.Id >= catalog::kParamCount) continue;
                    const std::string shown = search::ShownValue(e.Value);
                    if (shown.empty()) continue;
                    auto& list = lists[static_cast<size_t>(e.Id)];
                    bool found = false;
                    for (const auto& item : list)
                        if (item == shown) {
                            found = true;
                            break;
                        }
                    if (!found) list.push_back(shown);
                }
            tel.Next();
        }
        items = 0;
        for (const auto& l : lists) items += l.size();
    }
    state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_FillValueLists_LinearScan)->Unit(benchmark::kMillisecond)->Iterations(1);

std::vector<search::Criterion> Criteria(int count) {
    const std::vector<search::Criterion> all = {
        {0, "GSM 900/1800/1900"},
        {9, text::Utf8ToCp1251("раскладушка")},
        {61, "MIDP 2.0"},
    };
    return {all.begin(), all.begin() + count};
}

void BM_Search_Index(benchmark::State& state) {
    const auto criteria = Criteria(static_cast<int>(state.range(0)));
    const search::SearchIndex& index = Index();
    size_t models = 0;
    for (auto _ : state) {
        catalog::ModelTree tree;
        catalog::ModelTreeBuilder builder(tree);
        const auto found = index.Find(criteria);
        for (uint32_t r : *found) builder.Add(index.Firm(r), index.Model(r));
        models = found->size();
        benchmark::DoNotOptimize(tree.Size());
    }
    state.counters["models"] = static_cast<double>(models);
}
BENCHMARK(BM_Search_Index)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_Search_PlainLike(benchmark::State& state) {
    const auto criteria = Criteria(static_cast<int>(state.range(0)));
    db::Query& query = Catalog().query;
    size_t models = 0;
    for (auto _ : state) {
        const search::SearchSql sql = search::BuildSearchSql(criteria);
        query.Close();
        query.SetSql(sql.sql, sql.params);
        query.Open();
        catalog::ModelTree tree;
        catalog::ModelTreeBuilder builder(tree);
        const int count = query.RecordCount();
        for (int i = 0; i < count; ++i, query.Next())
            builder.Add(query.FieldAsText(catalog::kFirm), query.FieldAsText(catalog::kModel));
        models = static_cast<size_t>(count);
        benchmark::DoNotOptimize(tree.Size());
    }
    state.counters["models"] = static_cast<double>(models);
}
BENCHMARK(BM_Search_PlainLike)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

// Two ranges and one text criterion: weight at most 100 g, made from 2003 on,
// and a clamshell.
std::vector<search::RangeCriterion> BenchRanges() {
    std::vector<search::RangeCriterion> r(2);
    r[0].row = 6;  // weight
    r[0].to = 100;
    r[1].row = 0;  // year
    r[1].from = 2003;
    return r;
}

const search::RangeIndex& Ranges() {
    static const search::RangeIndex ranges(Index());
    return ranges;
}

void BM_SearchRanges_Index(benchmark::State& state) {
    const auto criteria = std::vector<search::Criterion>{Criteria(3)[1]};
    const auto ranges = BenchRanges();
    const search::SearchIndex& index = Index();
    const search::RangeIndex& numbers = Ranges();  // made with the index, before the clock runs
    size_t models = 0;
    for (auto _ : state) {
        catalog::ModelTree tree;
        catalog::ModelTreeBuilder builder(tree);
        const auto found = numbers.FindAll(index, criteria, ranges);
        for (uint32_t r : *found) builder.Add(index.Firm(r), index.Model(r));
        models = found->size();
        benchmark::DoNotOptimize(tree.Size());
    }
    state.counters["models"] = static_cast<double>(models);
    state.counters["numbers_MB"] = static_cast<double>(numbers.MemoryBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SearchRanges_Index)->Unit(benchmark::kMillisecond);

// Building the number column once the index is there (part of the index's
// making, not of a search).
void BM_SearchRanges_BuildNumbers(benchmark::State& state) {
    const search::SearchIndex& index = Index();
    for (auto _ : state) {
        search::RangeIndex numbers(index);
        benchmark::DoNotOptimize(numbers.MemoryBytes());
    }
}
BENCHMARK(BM_SearchRanges_BuildNumbers)->Unit(benchmark::kMillisecond);

// The plain way: the text criterion's query, and every memo it lets through
// parsed for the ranges; and the scan of all records parsing each memo.
void BM_SearchRanges_PlainScan(benchmark::State& state) {
    const bool withText = state.range(0) != 0;
    const auto criteria = withText ? std::vector<search::Criterion>{Criteria(3)[1]}
                                   : std::vector<search::Criterion>{};
    const auto ranges = BenchRanges();
    db::Query& query = Catalog().query;
    size_t models = 0;
    for (auto _ : state) {
        const search::SearchSql sql = search::BuildSearchSql(criteria);
        query.Close();
        query.SetSql(sql.sql, sql.params);
        query.Open();
        catalog::ModelTree tree;
        catalog::ModelTreeBuilder builder(tree);
        const int count = query.RecordCount();
        models = 0;
        for (int i = 0; i < count; ++i, query.Next()) {
            const std::string memo = query.FieldAsText(catalog::kParams);
            if (!withText && !text::LikeMatch(search::LikePattern(Criteria(3)[1]), memo)) continue;
            if (!search::MemoInRanges(memo, ranges)) continue;
            builder.Add(query.FieldAsText(catalog::kFirm), query.FieldAsText(catalog::kModel));
            ++models;
        }
        benchmark::DoNotOptimize(tree.Size());
    }
    state.counters["models"] = static_cast<double>(models);
}
BENCHMARK(BM_SearchRanges_PlainScan)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--models=", 9) == 0)
            g_options.models = std::atoi(argv[i] + 9);
        else if (std::strncmp(argv[i], "--photo-every=", 14) == 0)
            g_options.photoEvery = std::atoi(argv[i] + 14);
        else
            rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
