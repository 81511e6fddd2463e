#include "support/demo_folder.h"

#include <filesystem>
#include <stdexcept>

namespace silvar::testing {

void CopyDemoFolder(const std::string& to) {
    namespace fs = std::filesystem;
    const fs::path demo(SILVAR_DEMO_DIR);
    if (!fs::is_regular_file(demo / "system/phones.db"))
        throw std::runtime_error("the demo folder " + demo.string() +
                                 " is not built: build the target demo_folder first");
    fs::copy(demo, to, fs::copy_options::recursive);
}

DemoFolder::DemoFolder() : path_(dir_ / "program") { CopyDemoFolder(path_); }

}  // namespace silvar::testing
