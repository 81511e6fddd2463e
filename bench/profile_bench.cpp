// Speed of loading a search profile as the load button does: the criteria of
// the 67 parameters and the range bounds. The profile is a large one, as
// another tool can leave it: the program's entries among many thousands of
// foreign ones (about 12.7 MB in all), and a second small profile of the
// ordinary size beside it.
//
//   profile_bench [--benchmark_filter=...]
//
// Target: the large profile in well under a second, i.e. read once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/param_catalogue.h"
#include "search/profile.h"
#include "search/range_values.h"

using namespace silvar;

namespace {

namespace fs = std::filesystem;

std::string WriteProfile(const std::string& name, int foreignEntries) {
    const fs::path path = fs::temp_directory_path() / name;
    std::ofstream out(path, std::ios::binary);
    out << "[UserProfInfo]\r\n";
    for (int n = 0; n < catalog::kParamCount; n += 3) out << "UPI" << n << "=value " << n << "\r\n";
    out << "UPR0From=2001\r\nUPR6To=100\r\n";
    // Entries of another tool in the same section and in one of its own.
    for (int k = 0; k < foreignEntries; ++k) {
        if (k == foreignEntries / 2) out << "[Notes]\r\n";
        out << "Note" << k << "=a remark of another tool, kept as it is, " << k << "\r\n";
    }
    return path.string();
}

void Load(benchmark::State& state, const std::string& path) {
    const int rows = static_cast<int>(search::RangeParams().size());
    for (auto _ : state) {
        const search::Profile profile = search::ReadProfile(path, catalog::kParamCount, rows);
        benchmark::DoNotOptimize(profile);
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}

void BM_LoadLargeProfile(benchmark::State& state) {
    static const std::string path = WriteProfile("silvar_bench_large.fpf", 215'000);
    Load(state, path);
}
BENCHMARK(BM_LoadLargeProfile)->Unit(benchmark::kMillisecond);

void BM_LoadOrdinaryProfile(benchmark::State& state) {
    static const std::string path = WriteProfile("silvar_bench_small.fpf", 0);
    Load(state, path);
}
BENCHMARK(BM_LoadOrdinaryProfile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
