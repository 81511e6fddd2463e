#pragma once
// The developer's web site, opened from the main window's information menu.
// The address is a setting: the string value "SiteURL" of the program's
// registry key; without it, the address the program ships with.
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace silvar::app {

inline constexpr std::string_view kSiteValue = "SiteURL";
inline constexpr std::string_view kDefaultSiteAddress = "https://www.velmora.example/silvar/";

std::string DeveloperSiteAddress(const Registry& registry);

}  // namespace silvar::app
