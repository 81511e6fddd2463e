#pragma once
// Builds the catalog tables phones.db and pars.db from the catalog source and
// a folder of GIF photos. The tables are written to a fresh folder first and
// moved into place only when complete, so a bad source or a failure half way
// leaves the catalog that was there untouched.
#include <functional>
#include <string>
#include <vector>

namespace silvar::db {
class Table;
}

namespace silvar::catalog_builder {

struct BuildSummary {
    int models = 0;
    int makers = 0;
};

// Throws catalog_source::SourceError for problems of the source or its photos
// (every one named with file and line) and silvar::Error for failures of the
// file system or the database engine. On success the system folder holds the
// new phones.db and pars.db, and a tree cache (phones.cfg) made for the old
// catalog is removed.
BuildSummary BuildCatalog(const std::string& sourcePath, const std::string& photoDir,
                          const std::string& systemDir);

// Writes a new catalog into systemDir: pars.db with the catalogue's rows and
// phones.db with the records `fill` inserts into the open table (inside one
// transaction), both in a fresh folder beside the old tables, renamed into
// place only when complete; the old tree cache is removed. When fill or the
// writing throws, the old tables stay as they were.
void ReplaceCatalogTables(const std::string& systemDir,
                          const std::function<void(db::Table& phones)>& fill);

// One model as the tables hold it: texts Windows-1251, photo as GIF bytes.
struct CatalogRecord {
    std::string firm, model;
    std::vector<std::string> values;  // the 67 parameters in order
    std::string photo;                // may be empty
};

// The models of the catalog source with their photos, checked (SourceError
// names every problem).
std::vector<CatalogRecord> ReadSourceRecords(const std::string& sourcePath,
                                             const std::string& photoDir);

// Writes the records as the new phones.db and pars.db of systemDir, the same
// way BuildCatalog does (complete tables moved into place, the old tree cache
// removed). Throws silvar::Error.
BuildSummary WriteCatalogTables(const std::vector<CatalogRecord>& records,
                                const std::string& systemDir);

}  // namespace silvar::catalog_builder
