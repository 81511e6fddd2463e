#include "app/stale_temporary_files.h"

#include "platform/file_io.h"

namespace silvar::program {

int RemoveStaleTemporaryFiles(const std::string& programFolder, const std::string& registryFile) {
    int removed = 0;
    for (const char* sub : {"", "/system", "/main", "/main/img", "/userprofile", "/Drivers"})
        removed += file_io::RemoveStaleTemporaryFiles(programFolder + sub);
    if (!registryFile.empty()) {
        const auto slash = registryFile.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : registryFile.substr(0, slash);
        const std::string name =
            slash == std::string::npos ? registryFile : registryFile.substr(slash + 1);
        if (!name.empty()) removed += file_io::RemoveStaleTemporaryFiles(folder, name);
    }
    return removed;
}

}  // namespace silvar::program
