#pragma once
// A catalog made from CSV (see csv/catalog_csv.h): the tables of a system
// folder replaced by the CSV's models, in the CSV's order.
#include <string>
#include <vector>

#include "catalog_builder.h"

namespace silvar::catalog_builder {

struct CsvImportSummary {
    BuildSummary built;
    std::vector<std::string> unknownColumns;  // header names ignored
};

// photoFolder: where the photo column's file names are found; empty: the
// CSV's own folder. Throws Error naming the file, the line and the column of
// every value that cannot go into the catalog (a text Windows-1251 cannot
// hold, ":" or "|" in a parameter, a photo that is missing or no GIF); the
// tables stay as they were.
CsvImportSummary ImportCatalogCsv(const std::string& csvPath, const std::string& systemDir,
                                  const std::string& photoFolder = {});

}  // namespace silvar::catalog_builder
