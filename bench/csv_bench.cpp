// Speed of the catalog's CSV export on a catalog of a million models with 67
// values each and a photo per model, as the program's "Экспорт каталога в
// CSV..." writes it (no photo column): the whole file written and renamed
// into place. Target: <= 10 s for 1,000,000 models.
//
//   csv_bench [--benchmark_filter=...] [--models=N]
//
// The catalog is generated once into the build folder (bench-cache/).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "catalog_generator.h"
#include "csv/catalog_csv.h"

using namespace silvar;

namespace {

bench::CatalogOptions g_options = [] {
    bench::CatalogOptions o;
    o.models = 1'000'000;
    o.photoEvery = 1;
    return o;
}();

void BM_ExportCatalogCsv(benchmark::State& state) {
    const std::string system = bench::CachedCatalog(SILVAR_BENCH_CACHE, g_options);
    const std::string target = std::string(SILVAR_BENCH_CACHE) + "/export.csv";
    int64_t models = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        csv::ExportOptions options;
        options.progress = [&](int64_t, int64_t) {
            ++calls;
            return true;
        };
        models = csv::ExportCatalog(system, target, options).models;
    }
    std::error_code ec;
    state.counters["models"] = static_cast<double>(models);
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(target, ec)) / 1e6;
    state.counters["progress_calls"] =
        static_cast<double>(calls) / static_cast<double>(state.iterations());
    std::filesystem::remove(target, ec);
}
BENCHMARK(BM_ExportCatalogCsv)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--models=", 9) == 0) g_options.models = std::atoi(argv[i] + 9);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
