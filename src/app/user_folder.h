#pragma once
// The user's own program folder, made from the installed one and kept up to
// date with it without ever overwriting what the user changed.
//
// A manifest in the user's folder (kManifest) records, per installed file,
// the hash of the copy the user got and the hash of the installed version
// last looked at. At every start each installed file is compared with it:
//   - missing in the user's folder and new to the manifest: copied;
//   - a newer installed version, the user's copy unchanged since it was
//     copied: replaced by the newer one (and a replaced catalog's tree cache
//     and search index removed, they describe the old one);
//   - a newer installed version, the user's copy changed: the user's copy
//     stays, and the newer one is told about once;
//   - a file the user deleted stays deleted until the installation brings a
//     newer version of it.
// Copies are written under a temporary name and renamed into place.
#include <string>
#include <string_view>
#include <vector>

namespace silvar::program {

inline constexpr std::string_view kManifest = ".installed-files";

struct SyncReport {
    bool created = false;              // the folder was made at this start
    std::vector<std::string> added;    // new files of a newer installation (relative paths)
    std::vector<std::string> updated;  // unchanged copies replaced by newer versions
    std::vector<std::string> kept;     // the user's changed files, a newer version not taken
    bool Quiet() const { return added.empty() && updated.empty() && kept.empty(); }
};

// Throws Error naming the file and the reason when a folder or a file cannot
// be made, read or written.
SyncReport SyncUserFolder(const std::string& installed, const std::string& user);

// The message of a report for the user (UTF-8); empty for a quiet one.
std::string UpgradeMessage(const SyncReport& report, const std::string& installed);

}  // namespace silvar::program
