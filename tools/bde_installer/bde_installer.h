#pragma once
// The database engine's installer: writes the engine's files into a folder and
// registers that folder as "DLLPath" of the engine's key.
#include <string>
#include <vector>

#include "platform/registry.h"

namespace silvar::installer {

struct Options {
    std::string folder;      // where the files go; empty: DefaultFolder(registry)
    bool ifMissing = false;  // do nothing when the registration is complete
};

struct Outcome {
    bool installed = false;          // false: the registration was complete already
    std::string folder;              // the engine folder registered
    std::vector<std::string> lines;  // what was done, for the user (UTF-8)
};

// A "bde" folder beside the registry file.
std::string DefaultFolder(const Registry& registry);

// True when the key exists and "DLLPath" names a folder holding every engine file.
bool RegistrationComplete(const Registry& registry);

// Throws silvar::Error with the reason when a folder or file cannot be written.
Outcome Install(Registry& registry, const Options& options);

}  // namespace silvar::installer
