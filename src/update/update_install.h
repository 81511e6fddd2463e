#pragma once
// Installing a fetched update into the catalog, and undoing the last one.
//
// The staged update (update.db with its memo file update.mb, and the files
// of main/ and info/) is read and checked whole before anything changes: a
// record whose maker or model the tree cache or a photo file name cannot
// hold, a memo that does not decode, a photo that is no whole GIF picture,
// a hostile file name refuse the whole update, and the log says which record
// or file and why.
//
// The install keeps a copy of the catalog (made by the engine's backup
// interface; for a large catalog the records it changes, see InstallOptions)
// and of every file it replaces in system/update-backup/, then
// merges the records into phones.db in one transaction (a record whose FIRM
// and MODEL exist gets the update's parameters, and its photo when the update
// brings one; other records are added at the end), then puts the files into
// the program folder's main/ and info/, then writes the tree cache and the
// search index anew. The tree cache goes before the merge, so a crash at any
// point leaves the old catalog or the new one whole and a next start that
// builds its tree from the table. Texts of messages are UTF-8.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace silvar::catalog {
class ModelTree;
}

namespace silvar::update {

// The folder of system/ that holds what undoing the last update needs.
inline constexpr std::string_view kBackupFolder = "update-backup";

// An update that cannot be installed: the message names the file, the
// record (1-based, with its maker and model) or the entry, and the reason.
class InstallRefusal : public Error {
public:
    using Error::Error;
};

// One model of the update (texts Windows-1251, as the catalog holds them).
struct StagedModel {
    int64_t record = 0;  // 1-based, in table order
    std::string firm, model, params;
    std::optional<std::string> photo;  // GIF bytes; nullopt: the update brings none
};
// One file of main/ or info/ of the update.
struct StagedFile {
    std::string folder;  // "main" or "info"
    std::string name;    // a plain file name
    std::string path;    // where it is staged
};
struct StagedUpdate {
    std::vector<StagedModel> models;
    std::vector<StagedFile> files;
};

// Reads and checks the staging folder (update.db, update.mb, main/, info/).
// Throws InstallRefusal when anything of it cannot be installed.
StagedUpdate ReadStagedUpdate(const std::string& stagingFolder);

// The points an install or undo passes, in order; an observer may watch them
// (a gauge; a test that stops the process there).
enum class InstallStep {
    Checked,        // the update is read and checked; nothing changed yet
    BackupWritten,  // the backup is complete; the catalog is unchanged
    Merging,        // half the records are merged, in the open transaction
    Merged,         // every record is merged; the transaction is not committed
    Committed,      // the catalog is the new one
    FileReplaced,   // the first file is in place (files remain)
    FilesReplaced,  // every file is in place
    TreeWritten,    // the tree cache is written
    Done,           // the search index is written too
};
using InstallObserver = std::function<void(InstallStep)>;

struct InstallReport {
    bool alreadyInstalled = false;  // nothing differed: nothing changed, no backup made
    int64_t added = 0, changed = 0;
    int64_t filesReplaced = 0, filesAdded = 0;
    int64_t models = 0;  // records of the catalog afterwards
    // The tree of the catalog afterwards, as the cache now holds it.
    std::shared_ptr<catalog::ModelTree> tree;
};

struct InstallOptions {
    // A catalog file up to this size is copied whole for the backup (and a
    // restore gives back the very file); a larger one, whose copy would take
    // longer than the whole install may, keeps the records the install
    // changes as they were and the greatest rowid before it (a restore then
    // gives back the same records, rowids and values, in the same file).
    int64_t wholeCopyUpTo = 256LL * 1024 * 1024;
};

// Installs a checked update into the program folder. Throws Error (the
// catalog stays the old one) when the disk or the engine fails.
InstallReport InstallUpdate(const std::string& programFolder, const StagedUpdate& update,
                            const InstallObserver& observer = {},
                            const InstallOptions& options = {});

// The log's lines (UTF-8) that tell what an install did.
std::vector<std::string> InstallLogLines(const InstallReport& report);

// Whether system/update-backup/ holds a complete backup to go back to.
bool CanUndoUpdate(const std::string& programFolder);

struct UndoReport {
    int64_t models = 0;
    int64_t filesRestored = 0, filesRemoved = 0;
    std::shared_ptr<catalog::ModelTree> tree;
};
// Puts back the catalog and the replaced files as they were before the last
// install, removes the files it added, then writes the tree cache and search
// index anew and drops the backup. Throws Error when there is nothing to undo
// or the disk fails; an interrupted undo can be run again.
UndoReport UndoLastUpdate(const std::string& programFolder, const InstallObserver& observer = {});

// The whole installation step of an update run: reads and checks the staged
// update (a refusal is logged, nothing installed), installs it, lets the
// program take the new catalog (catalogChanged: the tree shown, the page
// refreshed; it returns when that is done) and logs what changed.
void InstallAfterFetch(const std::string& programFolder, const std::string& stagingFolder,
                       const std::function<void(const std::string& utf8)>& addLogLine,
                       const std::function<void(const InstallReport&)>& catalogChanged,
                       const InstallObserver& observer = {});

}  // namespace silvar::update
