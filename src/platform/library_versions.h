#pragma once
// The outside libraries the platform layer is built on, with the version in
// use and the licence they come under, for the About window.
#include <string>
#include <vector>

namespace silvar::platform {

struct LibraryInfo {
    std::string name;
    std::string version;  // as the library reports it at run time
    std::string licence;
};

std::vector<LibraryInfo> PlatformLibraries();

}  // namespace silvar::platform
