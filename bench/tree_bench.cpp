// Speed of the maker/model tree on a catalog of a million models: building it
// from the phones table, writing and reading its cache file, and the maker
// lookup by a scan of every node next to the hashed one.
//
//   tree_bench [--benchmark_filter=...]
//
// The catalog: makers drawn with a skewed distribution (a few large makers,
// many small ones, Latin and Cyrillic names), models in interleaved order as
// records arrive in a real catalog.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "catalog/model_tree.h"
#include "catalog/phone_record.h"
#include "platform/dataset.h"
#include "platform/text.h"

using namespace silvar;
using namespace silvar::catalog;

namespace {

constexpr int kMillion = 1'000'000;

using Records = std::vector<std::pair<std::string, std::string>>;

const Records& Catalog(int count) {
    static std::vector<std::pair<int, Records>> made;
    for (auto& [n, r] : made)
        if (n == count) return r;
    std::vector<std::string> makers;
    const char* latin[] = {"Nokia",   "Siemens",   "Motorola",  "Samsung", "Sony Ericsson",
                           "Alcatel", "Philips",   "Panasonic", "LG",      "Sagem",
                           "NEC",     "Mitsubishi"};
    for (const char* m : latin) makers.emplace_back(m);
    for (const char* m : {"Сименс", "Моторола", "Вертекс", "Сотовик"})
        makers.push_back(text::Utf8ToCp1251(m));
    for (int i = 0; makers.size() < 400; ++i) makers.push_back("Maker " + std::to_string(i));
    std::mt19937 rng(42);
    // Weight 1/(rank+1): the first makers hold most models.
    std::vector<double> weights;
    for (size_t i = 0; i < makers.size(); ++i) weights.push_back(1.0 / static_cast<double>(i + 1));
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    Records records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        size_t m = pick(rng);
        records.emplace_back(makers[m],
                             "Model " + std::to_string(i % 9973) + "-" + std::to_string(i / 9973));
    }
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

// A phones.db of a million records in a folder of its own.
class TableFixture {
  public:
    TableFixture() {
        dir_ = std::filesystem::temp_directory_path() / ("tree_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        db::CreateTableFile((dir_ / "phones.db").string(), PhonesTableDdl());
        db_.AddParam("PATH=" + dir_.string() + "/");
        db_.Connect();
        tel.SetDatabase(&db_);
        tel.SetTableName("phones.db");
        tel.Open();
        tel.StartTransaction();
        for (const auto& [firm, model] : Catalog(kMillion)) {
            tel.Insert();
            tel.SetFieldText(kFirm, firm);
            tel.SetFieldText(kModel, model);
            tel.Post();
        }
        tel.Commit();
    }
    ~TableFixture() {
        tel.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    db::Table tel;

  private:
    std::filesystem::path dir_;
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
