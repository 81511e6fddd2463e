// Speed of the tables over SQLite on a catalog of a million models with 67
// values each: open and record count, a walk from the first record to the last
// reading FIRM and MODEL, a locate by FIRM and MODEL, and the decoding of one
// memo.
//
//   dataset_bench [--benchmark_filter=...] [--models=N] [--photo-every=K]
//
// The catalog is generated once into the build folder (bench-cache/) and
// reused by later runs. Targets: open + count <= 300 ms, walk <= 1 s,
// locate <= 1 ms, ReadParamsMemo <= 5 us.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_generator.h"
#include "platform/dataset.h"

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

// An open Tel on the catalog, shared by the benchmarks that need one.
bench::OpenCatalog& Catalog() {
    static bench::OpenCatalog c(SystemFolder());
    return c;
}

void BM_OpenAndRecordCount(benchmark::State& state) {
    SystemFolder();
    int count = 0;
    for (auto _ : state) {
        db::Database database;
        database.AddParam("PATH=" + SystemFolder());
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName(std::string(catalog::kPhonesFile));
        tel.Open();
        count = tel.RecordCount();
        benchmark::DoNotOptimize(count);
    }
    state.counters["records"] = count;
}
BENCHMARK(BM_OpenAndRecordCount)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WalkFirstToLast(benchmark::State& state) {
    db::Table& tel = Catalog().tel;
    size_t records = 0, bytes = 0;
    for (auto _ : state) {
        records = bytes = 0;
        tel.First();
        while (!tel.Eof()) {
            bytes +=
                tel.FieldAsText(catalog::kFirm).size() + tel.FieldAsText(catalog::kModel).size();
            ++records;
            tel.Next();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["records"] = static_cast<double>(records);
}
BENCHMARK(BM_WalkFirstToLast)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LocateFirmModel(benchmark::State& state) {
    db::Table& tel = Catalog().tel;
    const bench::CatalogGenerator generator(g_options);
    std::vector<std::vector<std::pair<std::string, std::string>>> keys;
    for (int i = 0; i < 1000; ++i) {
        // Spread over the whole table, the last record included.
        const int index =
            i == 0 ? g_options.models - 1
                   : static_cast<int>((static_cast<long long>(i) * 7919 * 127) % g_options.models);
        auto [firm, model] = generator.Names(index);
        keys.push_back(
            {{std::string(catalog::kFirm), firm}, {std::string(catalog::kModel), model}});
    }
    size_t k = 0, missed = 0;
    for (auto _ : state) {
        if (!tel.Locate(keys[k])) ++missed;
        k = (k + 1) % keys.size();
    }
    if (missed) state.SkipWithError("a generated model was not found");
}
BENCHMARK(BM_LocateFirmModel)->Unit(benchmark::kMicrosecond);

// Locate and then read the record's memo and photo, as a page does.
void BM_LocateAndReadRecord(benchmark::State& state) {
    db::Table& tel = Catalog().tel;
    const bench::CatalogGenerator generator(g_options);
    int i = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        auto [firm, model] = generator.Names((i * 104729) % g_options.models);
        ++i;
        tel.Locate({{std::string(catalog::kFirm), firm}, {std::string(catalog::kModel), model}});
        bytes +=
            tel.FieldAsText(catalog::kParams).size() + tel.FieldAsText(catalog::kFotografy).size();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_LocateAndReadRecord)->Unit(benchmark::kMicrosecond);

void BM_ReadParamsMemo(benchmark::State& state) {
    const bench::CatalogGenerator generator(g_options);
    std::vector<std::string> memos;
    for (int i = 0; i < 64; ++i)
        memos.push_back(generator.Model(i * 15485863 % g_options.models).memo);
    size_t k = 0, bytes = 0;
    for (auto _ : state) {
        auto entries = catalog::ReadParamsMemo(memos[k], catalog::kParamCount);
        benchmark::DoNotOptimize(entries);
        bytes += memos[k].size();
        k = (k + 1) % memos.size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadParamsMemo)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Our own options first; the rest go to Google Benchmark.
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
