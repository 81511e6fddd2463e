#pragma once
// A headless office of one test's own: its own pipe, a profile copied from a
// template made once for the whole build, its own cache folder. The office's
// process group is killed when the test ends, so none is left behind.
#include <sys/types.h>

#include <string>
#include <vector>

#include "export/office_process.h"
#include "support/temp_dir.h"

namespace silvar::testing {

// Empty when the office is installed; otherwise why the test is skipped.
std::string OfficeMissing();

// The prepared profile, made by the first test that needs it (under a lock,
// so parallel tests wait for it instead of each making their own).
const std::string& ProfileTemplate();

class OfficeSandbox {
public:
    OfficeSandbox();
    ~OfficeSandbox();  // kills every office process group it was told of
    exporting::OfficeSettings Settings() const;
    void Track(pid_t group);  // an office started for this test
    const TempDir& Dir() const { return dir_; }

private:
    TempDir dir_;
    std::string pipe_;
    std::vector<pid_t> groups_;
};

}  // namespace silvar::testing
