// Speed of the maker/model tree on a catalog of a million models: building it
// from the phones table, writing and reading its cache file, and the maker
// lookup by a scan of every node next to the hashed one.
//
//   tree_bench [--benchmark_filter=...]
//
// The catalog is the benchmarks' generated one (makers of skewed size, Latin
// and Cyrillic names, records of all makers interleaved as in a real table).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalog/model_tree.h"
#include "catalog/phone_record.h"
#include "catalog/tree_cache_writer.h"
#include "catalog_generator.h"
#include "platform/dataset.h"

using namespace silvar;
using namespace silvar::catalog;

namespace {

constexpr int kMillion = 1'000'000;

using Records = std::vector<std::pair<std::string, std::string>>;

bench::CatalogOptions Options(int count) {
    bench::CatalogOptions o;
    o.models = count;
    return o;
}

// The (maker, model) pairs of the first count records of the catalog.
const Records& Catalog(int count) {
    static std::vector<std::pair<int, Records>> made;
    for (auto& [n, r] : made)
        if (n == count) return r;
    const bench::CatalogGenerator generator(Options(kMillion));
    Records records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) records.push_back(generator.Names(i));
    made.emplace_back(count, std::move(records));
    return made.back().second;
}

void BuildFromPairs(benchmark::State& state, MakerLookup lookup) {
    const Records& records = Catalog(static_cast<int>(state.range(0)));
    ModelTree tree;
    for (auto _ : state) {
        ModelTreeBuilder builder(tree, lookup);
        for (const auto& [firm, model] : records) builder.Add(firm, model);
        benchmark::DoNotOptimize(tree.Size());
    }
    state.counters["makers"] = static_cast<double>(tree.TopLevel().size());
    state.SetComplexityN(state.range(0));
}

void BM_BuildHashed(benchmark::State& state) { BuildFromPairs(state, MakerLookup::Hashed); }
void BM_BuildLiteralScan(benchmark::State& state) {
    BuildFromPairs(state, MakerLookup::LiteralScan);
}
BENCHMARK(BM_BuildHashed)->Arg(10'000)->Arg(40'000)->Arg(kMillion)->Unit(benchmark::kMillisecond);
// A scan of every node per record grows with the square of the catalog; a
// million models takes minutes, so it is measured on smaller ones.
BENCHMARK(BM_BuildLiteralScan)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNSquared);

// The generated phones.db of a million records, built once under the build
// folder and reused by later runs.
class TableFixture {
  public:
    TableFixture() {
        const std::string folder = bench::CachedCatalog(SILVAR_BENCH_CACHE, Options(kMillion));
        db_.AddParam("PATH=" + folder + "/");
        db_.Connect();
        tel.SetDatabase(&db_);
        tel.SetTableName("phones.db");
        tel.Open();
    }
    db::Table tel;

  private:
    db::Database db_;
};

TableFixture& Table() {
    static TableFixture fixture;
    return fixture;
}

void BM_BuildModelTreeFromTable(benchmark::State& state) {
    db::Table& tel = Table().tel;
    ModelTree tree;
    for (auto _ : state) {
        BuildModelTree(tree, tel);
        benchmark::DoNotOptimize(tree.Size());
    }
    state.counters["nodes"] = static_cast<double>(tree.Size());
}
BENCHMARK(BM_BuildModelTreeFromTable)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string CachePath() {
    return (std::filesystem::temp_directory_path() /
            ("tree_bench_" + std::to_string(getpid()) + ".cfg"))
        .string();
}

void BM_SaveCache(benchmark::State& state) {
    ModelTree tree;
    ModelTreeBuilder builder(tree);
    for (const auto& [firm, model] : Catalog(kMillion)) builder.Add(firm, model);
    const std::string path = CachePath();
    for (auto _ : state) SaveModelTreeCache(tree, path);
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
}
BENCHMARK(BM_SaveCache)->Unit(benchmark::kMillisecond)->Iterations(5);

// What a save costs the editor's OK: the check that the cache can hold
// every name and the file's bytes handed to the background writer (which
// writes and syncs them). On a tree built from the table (makers' models
// spread over the node blocks) and on one read from its cache.
void CacheForTheOk(benchmark::State& state, bool fromCache) {
    ModelTree tree;
    ModelTreeBuilder builder(tree);
    for (const auto& [firm, model] : Catalog(kMillion)) builder.Add(firm, model);
    const std::string path = CachePath();
    if (fromCache) {
        SaveModelTreeCache(tree, path);
        LoadModelTreeCache(tree, path);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(TreeCacheRefusal(tree).size());
        SaveModelTreeCacheInBackground(tree, path);
        state.PauseTiming();
        WaitForTreeCacheWrites();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
}
BENCHMARK_CAPTURE(CacheForTheOk, built, false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(CacheForTheOk, read, true)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LoadCache(benchmark::State& state) {
    const std::string path = CachePath();
    {
        ModelTree tree;
        ModelTreeBuilder builder(tree);
        for (const auto& [firm, model] : Catalog(kMillion)) builder.Add(firm, model);
        SaveModelTreeCache(tree, path);
    }
    ModelTree tree;
    for (auto _ : state) {
        LoadModelTreeCache(tree, path);
        benchmark::DoNotOptimize(tree.Size());
    }
    state.counters["nodes"] = static_cast<double>(tree.Size());
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadCache)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
