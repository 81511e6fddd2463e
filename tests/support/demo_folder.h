#pragma once
// The demo program folder as the build makes it (build/demo), copied afresh
// for each test: a test never reads the program folder the user works in,
// so nothing a user did there changes a test's result.
#include <string>

#include "support/temp_dir.h"

namespace silvar::testing {

// Copies the built demo folder (system/, main/, userprofile/, Drivers/) to
// `to`, which must not exist yet. Throws when the demo folder is not built.
void CopyDemoFolder(const std::string& to);

// A fresh copy in a folder of its own, removed afterwards.
class DemoFolder {
public:
    DemoFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    TempDir dir_;
    std::string path_;
};

}  // namespace silvar::testing
