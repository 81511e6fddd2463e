#pragma once
// A started program read from outside over AT-SPI, the way a screen reader
// sees it: Qt's accessibility bridge on, a private D-Bus session
// (dbus-run-session) and tests/support/atspi/atspi_probe.py, which waits for
// the program on the accessibility bus and runs the steps it is given. Any
// frame's test can use it with steps of its own:
//
//   wait ROLE NAME | press ROLE NAME | dump | key KEYNAME | text WORDS |
//   focus ROLE NAME | type TEXT
//
// ROLE is AT-SPI's role name with "_" for blanks (push_button, popup_menu,
// menu_item, tree, status_bar, frame); NAME is exact, or "*".
#include <map>
#include <string>
#include <vector>

namespace silvar::testing {

struct AccessibleControl {
    int depth = 0;
    std::string role;
    std::string name;
    std::string states;  // "enabled,showing,checked" as far as they hold
};

struct AtspiRun {
    // Empty when everything needed was there; else why the check cannot run.
    std::string skipReason;
    bool passed = false;                                // every step passed
    std::vector<std::vector<AccessibleControl>> dumps;  // one per "dump" step
    std::string output;                                 // the probe's lines, for failure messages
};

// Runs exe (with no arguments) in folder with the extra environment, on an
// X display of its own, and the steps in order. Never waits longer than timeout
// seconds in all.
AtspiRun RunAtspiSteps(const std::string& exe, const std::string& folder,
                       const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& steps, int timeoutSeconds = 60);

// The first control of the dump with this role and name, or null.
const AccessibleControl* FindControl(const std::vector<AccessibleControl>& dump,
                                     const std::string& role, const std::string& name);

}  // namespace silvar::testing
