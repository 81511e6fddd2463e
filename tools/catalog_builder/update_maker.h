#pragma once
// The publisher's side of the online update: an update folder ready to be
// put on the update server as update/updateN:
//   update.txt   the information text the update run shows (Windows-1251)
//   update.db    the models as a Paradox table (FIRM, MODEL, PARAMS, FOTOGRAFY)
//   update.mb    its memo/BLOB file
//   main/, info/ optional files for the program folder's main/ and info/
// The models come from a catalog source with its photos, from a catalog, or
// from the difference of two catalogs. The folder is written beside its
// place and renamed into it when complete, after the program's own install
// check has read it back, so a publisher never serves an update that users
// would refuse.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace silvar::catalog_builder {

// One model of an update; texts Windows-1251, the memo as the catalog holds it.
struct UpdateRecord {
    std::string firm, model, params;
    std::optional<std::string> photo;  // nullopt: the installed photo stays
};

struct UpdateOptions {
    std::string textFile;  // update.txt's text (UTF-8 or Windows-1251); empty: a line of counts
    std::string mainDir;   // files for main/ (plain files only); empty: none
    std::string infoDir;   // files for info/
};

struct UpdateSummary {
    int64_t models = 0;
    int64_t files = 0;
};

// Every model of the catalog source with its photo.
std::vector<UpdateRecord> SourceUpdateRecords(const std::string& sourcePath,
                                              const std::string& photoDir);
// Every model of the catalog in systemDir (phones.db).
std::vector<UpdateRecord> CatalogUpdateRecords(const std::string& systemDir);
// The models of newSystem that oldSystem lacks (by FIRM and MODEL) or holds
// with other parameters or another photo; a photo only where it differs.
std::vector<UpdateRecord> CatalogDifference(const std::string& oldSystem,
                                            const std::string& newSystem);

// Writes the update folder (an existing one is replaced only when the new
// one is complete and checked). Throws Error naming what is wrong.
UpdateSummary WriteUpdateFolder(const std::string& outFolder,
                                const std::vector<UpdateRecord>& records,
                                const UpdateOptions& options);

}  // namespace silvar::catalog_builder
