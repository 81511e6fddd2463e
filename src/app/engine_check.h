#pragma once
// The database-engine check at start-up: the engine's registry key, its
// "DLLPath" folder and the seven files that must be there.
#include <array>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace silvar::app {

inline constexpr std::array<std::string_view, 7> kEngineFiles = {
    "bantam.dll", "charset.cvb", "idapi32.dll", "idbat32.dll",
    "idr20009.dll", "idsql32.dll", "other.btl"};

enum class EngineStatus { Present, KeyMissing, FileMissing };

struct EngineCheckResult {
    EngineStatus status = EngineStatus::Present;
    std::string missingFile;  // the first file not found, for FileMissing
};

// Steps of the check that need no window: the key, "DLLPath" (one folder; an
// absent value reads as empty), the files in their order up to the first
// missing one.
EngineCheckResult CheckEngineRegistration(const Registry& registry);

// The message shown for the outcome (UTF-8); empty for Present.
std::string_view EngineMessage(EngineStatus status);
inline constexpr std::string_view kEngineCaption = "ВНИМАНИЕ!";

// Creates the program's own key when it is missing.
void EnsureProgramKey(Registry& registry);

}  // namespace silvar::app
