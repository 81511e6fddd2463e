#pragma once
// A catalog kept as Paradox tables (phones.db with its memo file phones.mb,
// fields FIRM, MODEL, PARAMS and FOTOGRAFY) converted into the program's
// SQLite catalog, so a user of the old tables keeps their models.
#include <cstdint>
#include <string>

namespace silvar::catalog_builder {

struct LegacySummary {
    int64_t models = 0;
    int makers = 0;
    int64_t withoutPhoto = 0;
    int64_t malformedMemos = 0;  // kept as they are; the program reports them when shown
};

// Reads every record of the Paradox table (in table order) into a new
// system/phones.db and pars.db written through ReplaceCatalogTables. FIRM,
// MODEL (alpha) and PARAMS (memo or alpha) must be there (letter case of
// the names ignored), FOTOGRAFY may be missing; other fields are ignored. A blank
// text is an empty one, a blank photo an empty BLOB. Throws px::Error for a
// damaged table, Error for a table without those fields; the old catalog
// stays as it was then.
LegacySummary ConvertLegacyCatalog(const std::string& dbPath, const std::string& mbPath,
                                   const std::string& systemDir);

}  // namespace silvar::catalog_builder
