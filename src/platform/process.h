#pragma once
// Starting another program without waiting for it.
#include <string>
#include <vector>

namespace silvar {

// Starts the program at path with args in its own session and returns at once.
// False when it could not be started.
bool LaunchDetached(const std::string& path, const std::vector<std::string>& args = {});

}  // namespace silvar
