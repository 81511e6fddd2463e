#include "app/site_address.h"

#include "catalog/program.h"

namespace silvar::app {

std::string DeveloperSiteAddress(const Registry& registry) {
    std::string address =
        registry.ReadString(Registry::kLocalMachine, program::kProgramKey, kSiteValue);
    return address.empty() ? std::string(kDefaultSiteAddress) : address;
}

}  // namespace silvar::app
