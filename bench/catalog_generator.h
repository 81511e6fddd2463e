#pragma once
// Realistic catalogs of any size for benchmarks: ~30 makers of skewed size
// (a few large, many small, Latin and Cyrillic names), model names in each
// maker's style, 67 parameter values per model drawn from pools of the values
// a real catalog holds (Cyrillic texts, "&#215;" in sizes and resolutions,
// "есть"/"нет"), and optionally a GIF photo per model.
//
// Model i is a pure function of (seed, i), so a benchmark can ask for the
// maker and model of any record without reading the table. Texts are
// Windows-1251, as everywhere in the core.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dataset.h"

namespace silvar::bench {

struct GeneratedModel {
    std::string firm;
    std::string model;
    std::vector<std::string> values;  // parameters 0..66
    std::string memo;                 // WriteParamsMemo of values
    std::string photo;                // GIF bytes; empty when the model has none
};

struct CatalogOptions {
    int models = 1000;
    uint32_t seed = 2003;
    // Every photoEvery-th model has a photo of 1.5 to 4 KB; 0: no photos.
    int photoEvery = 0;
};

class CatalogGenerator {
public:
    explicit CatalogGenerator(CatalogOptions options);
    const CatalogOptions& Options() const { return options_; }
    GeneratedModel Model(int index) const;
    // The maker and model name alone (cheaper than Model).
    std::pair<std::string, std::string> Names(int index) const;
    static const std::vector<std::string>& Makers();

private:
    CatalogOptions options_;
};

// Writes systemFolder/phones.db (the models in index order) and
// systemFolder/pars.db (67 rows, OPTIONS_NAME = the parameter's key) in one
// transaction each. The folder is made; existing table files are an error.
void WriteCatalog(const std::string& systemFolder, const CatalogOptions& options);

// A system folder holding the catalog of these options, built on first use
// under cacheRoot (a folder of the build tree) and reused afterwards. Built
// into a temporary folder and renamed when complete, so an interrupted build
// is never taken for a finished one.
std::string CachedCatalog(const std::string& cacheRoot, const CatalogOptions& options);

// The catalog of a system folder opened as the program opens it: Tel on
// phones.db and a query over the same connection.
struct OpenCatalog {
    db::Database database;
    db::Table tel;
    db::Query query;
    explicit OpenCatalog(const std::string& systemFolder);
};

}  // namespace silvar::bench
