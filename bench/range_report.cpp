// What the search's ranges cannot read in a catalog: for every range row,
// the records holding a non-empty value that gives no number, and those
// values (distinct, the first few).
//
//   range_report SYSTEM_FOLDER      a catalog's system folder (phones.db, pars.db)
//   range_report --models=N         the benchmarks' generated catalog of N models
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/param_catalogue.h"
#include "catalog_generator.h"
#include "platform/text.h"
#include "search/range_index.h"
#include "search/range_values.h"
#include "search/search_index.h"

using namespace silvar;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: range_report SYSTEM_FOLDER | --models=N\n");
        return 2;
    }
    std::string folder = argv[1];
    if (std::strncmp(argv[1], "--models=", 9) == 0) {
        bench::CatalogOptions options;
        options.models = std::atoi(argv[1] + 9);
        options.photoEvery = 1;  // the catalog search_bench and dataset_bench share
        folder = bench::CachedCatalog(SILVAR_BENCH_CACHE, options);
    }
    bench::OpenCatalog catalog(folder);
    const auto index = search::SearchIndex::Build(catalog.tel, catalog::kParamCount);
    const search::RangeIndex ranges(index);
    std::printf("%s: %zu records\n", folder.c_str(), index.RecordCount());
    const auto& rows = search::RangeParams();
    for (size_t k = 0; k < rows.size(); ++k) {
        const auto u = ranges.UnparsedOf(index, static_cast<int>(k));
        std::string values;
        for (size_t i = 0; i < u.values.size() && i < 5; ++i)
            values += (i ? ", \"" : "\"") + text::Cp1251ToUtf8(u.values[i]) + "\"";
        if (u.values.size() > 5) values += ", ...";
        std::printf("  %-22s (parameter %2d) unparsed: %zu records, %zu values %s\n",
                    rows[k].caption, rows[k].param, u.records, u.values.size(), values.c_str());
    }
    return 0;
}
