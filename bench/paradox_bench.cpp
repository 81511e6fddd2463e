// Speed of the Paradox reader on a table as an update or a legacy catalog
// brings it: 10,000 records of FIRM, MODEL, a parameter memo of 67 values
// (about 1.5 KB, suballocated in the .mb file) and a photo of 3.5 KB (a block
// of its own). The table is written once into the build folder
// (bench-cache/paradox/) and reused.
//
//   paradox_bench [--benchmark_filter=...] [--records=N]
//
// Target: opening the table and reading every record with its memo and
// photo <= 200 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "paradox_writer.h"
#include "platform/paradox.h"

using namespace silvar;
namespace fs = std::filesystem;

namespace {

int g_records = 10'000;

std::string Photo(int i) {
    std::string s = "GIF89a";
    s.resize(3500);
    for (size_t k = 6; k < s.size(); ++k) s[k] = static_cast<char>(k * 131 + i);
    return s;
}

// The table's path without extension; written on first use.
const std::string& TableBase() {
    static const std::string base = [] {
        const fs::path folder = fs::path(SILVAR_BENCH_CACHE) / "paradox";
        fs::create_directories(folder);
        const std::string b = (folder / ("phones-" + std::to_string(g_records))).string();
        if (!fs::exists(b + ".db")) {
            std::vector<px::Row> rows;
            rows.reserve(static_cast<size_t>(g_records));
            for (int i = 0; i < g_records; ++i) {
                std::vector<std::string> values;
                for (int p = 0; p < catalog::kParamCount; ++p)
                    values.push_back("value " + std::to_string(p * 7 + i % 13) + " mm");
                rows.push_back(
                    {px::Value{px::Text{"Maker " + std::to_string(i % 40)}},
                     px::Value{px::Text{"Model " + std::to_string(i)}},
                     px::Value{px::Text{catalog::WriteParamsMemo(catalog::kParamCount, values)}},
                     px::Value{px::Bytes{Photo(i)}}});
            }
            px::WriteTable(b + ".db", b + ".mb",
                           {{"FIRM", 'A', 255}, {"MODEL", 'A', 255}, {"PARAMS", 'M', 250},
                            {"FOTOGRAFY", 'B', 10}},
                           rows, {4, 1251});
        }
        return b;
    }();
    return base;
}

void BM_OpenAndReadEveryRecord(benchmark::State& state) {
    const std::string& base = TableBase();
    size_t bytes = 0;
    for (auto _ : state) {
        px::Table table(base + ".db", base + ".mb");
        bytes = 0;
        table.ForEachRecord([&](int64_t, const px::Row& row) {
            for (const auto& c : row)
                if (c) {
                    if (auto* t = std::get_if<px::Text>(&*c)) bytes += t->bytes.size();
                    if (auto* b = std::get_if<px::Bytes>(&*c)) bytes += b->bytes.size();
                }
        });
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["records"] = g_records;
    state.counters["MB read"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_OpenAndReadEveryRecord)->Unit(benchmark::kMillisecond);

void BM_OpenOnly(benchmark::State& state) {
    const std::string& base = TableBase();
    for (auto _ : state) {
        px::Table table(base + ".db", base + ".mb");
        benchmark::DoNotOptimize(table.RecordCount());
    }
}
BENCHMARK(BM_OpenOnly)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--records=", 10) == 0) g_records = std::atoi(argv[i] + 10);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
