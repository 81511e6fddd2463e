#include "bde_installer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/engine_check.h"  // the engine's file list (constants only)
#include "catalog/program.h"   // the engine's registry key (constants only)
#include "platform/errors.h"
#include "platform/file_io.h"

namespace fs = std::filesystem;

namespace silvar::installer {
namespace {

constexpr std::string_view kRoot = Registry::kLocalMachine;
constexpr std::string_view kValue = "DLLPath";

std::string FileText(std::string_view name) {
    return "Silvar database engine file " + std::string(name) +
           ".\nPut here by Drivers/BDE.exe; the program checks that it exists.\n";
}

void WriteEngineFile(const fs::path& path, std::string_view name) {
    file_io::WriteFileAtomically(path.string(), FileText(name));
}

}  // namespace

std::string DefaultFolder(const Registry& registry) {
    fs::path file = fs::absolute(registry.Path());
    return (file.parent_path() / "bde").lexically_normal().string();
}

bool RegistrationComplete(const Registry& registry) {
    if (!registry.KeyExists(kRoot, program::kEngineKey)) return false;
    const std::string folder = registry.ReadString(kRoot, program::kEngineKey, kValue);
    for (auto name : app::kEngineFiles) {
        std::error_code ec;
        if (!fs::exists(folder + "/" + std::string(name), ec)) return false;
    }
    return true;
}

Outcome Install(Registry& registry, const Options& options) {
    Outcome outcome;
    if (options.ifMissing && RegistrationComplete(registry)) {
        outcome.folder = registry.ReadString(kRoot, program::kEngineKey, kValue);
        outcome.lines.push_back("Ядро базы данных уже установлено: " + outcome.folder);
        return outcome;
    }
    const fs::path folder =
        fs::absolute(options.folder.empty() ? DefaultFolder(registry) : options.folder)
            .lexically_normal();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder))
        throw Error("Не удаётся создать папку " + folder.string() +
                    (ec ? ": " + ec.message() : std::string()));
    outcome.folder = folder.string();
    outcome.lines.push_back("Файлы ядра базы данных в папке " + outcome.folder + ":");
    for (auto name : app::kEngineFiles) {
        WriteEngineFile(folder / std::string(name), name);
        outcome.lines.push_back("  " + std::string(name));
    }
    registry.WriteString(kRoot, program::kEngineKey, kValue, outcome.folder);
    outcome.lines.push_back("Реестр " + registry.Path() + ": " + std::string(kRoot) + "\\" +
                            std::string(program::kEngineKey) + " " + std::string(kValue) + "=" +
                            outcome.folder);
    outcome.installed = true;
    return outcome;
}

}  // namespace silvar::installer
