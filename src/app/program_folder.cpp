#include "app/program_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/errors.h"

namespace fs = std::filesystem;

namespace silvar::program {

bool HoldsCatalog(const std::string& folder) {
    std::error_code ec;
    return !folder.empty() && fs::is_regular_file(fs::path(folder) / "system" / "phones.db", ec);
}

std::string InstalledFolder(const std::string& executablePath) {
    if (executablePath.empty()) return {};
    const fs::path share =
        fs::path(executablePath).parent_path().parent_path() / "share" / "silvar";
    return HoldsCatalog(share.string()) ? share.lexically_normal().string() : std::string();
}

std::string PerUserFolder(const std::string& dataHome, const std::string& home) {
    // The XDG rule: a relative XDG_DATA_HOME is invalid and ignored.
    if (!dataHome.empty() && dataHome.front() == '/') return dataHome + "/silvar";
    return home + "/.local/share/silvar";
}

FolderChoice ChooseProgramFolder(const StartPlace& place) {
    const std::string installed = InstalledFolder(place.executablePath);
    if (place.arguments.size() > 1)
        throw Error("Программе можно указать только одну папку программы, указано: " +
                    std::to_string(place.arguments.size()));
    if (place.arguments.size() == 1) {
        const std::string& arg = place.arguments.front();
        if (!arg.empty() && arg.front() == '-') throw Error("Неизвестный параметр: " + arg);
        fs::path named(arg);
        if (named.is_relative()) named = fs::path(place.currentDirectory) / named;
        std::error_code ec;
        if (!fs::is_directory(named, ec)) throw Error("Папка программы не найдена: " + arg);
        return {fs::weakly_canonical(named, ec).string(), FolderSource::CommandLine, installed};
    }
    if (HoldsCatalog(place.currentDirectory))
        return {place.currentDirectory, FolderSource::CurrentDirectory, installed};
    if (!installed.empty())
        return {PerUserFolder(place.dataHome, place.home), FolderSource::PerUser, installed};
    return {place.currentDirectory, FolderSource::Fallback, installed};
}

StartPlace CurrentStartPlace(std::vector<std::string> arguments) {
    StartPlace p;
    p.arguments = std::move(arguments);
    std::error_code ec;
    p.currentDirectory = fs::current_path(ec).string();
    p.executablePath = fs::read_symlink("/proc/self/exe", ec).string();
    if (const char* v = std::getenv("XDG_DATA_HOME")) p.dataHome = v;
    if (const char* v = std::getenv("HOME")) p.home = v;
    return p;
}

}  // namespace silvar::program
