#pragma once
// Temporary files a killed process left behind. Every file the program
// writes goes to "<name>.tmp<pid>[-<n>]" beside it first (platform/file_io.h);
// a kill before the rename leaves that file forever. At start the program
// removes those whose process is gone.
#include <string>

namespace silvar::program {

// Removes the stale temporary files of the program folder's own folders
// (the folder itself, system/, main/, main/img/, userprofile/, Drivers/) and
// of the registry file (only its own temporary files in its folder). Files
// of a live process stay. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& programFolder, const std::string& registryFile);

}  // namespace silvar::program
