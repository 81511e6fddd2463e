#include "platform/registry.h"

#include <cstdlib>
#include <filesystem>

namespace silvar {

std::string Registry::DefaultPath() {
    if (const char* p = std::getenv("SILVAR_REGISTRY_FILE"); p && *p) return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = ".";
    return base + "/silvar/registry.ini";
}

Registry::Registry() : Registry(DefaultPath()) {}

Registry::Registry(std::string iniPath) : ini_(std::move(iniPath)) {}

std::string Registry::Section(std::string_view root, std::string_view key) {
    while (!key.empty() && (key.back() == '\\' || key.back() == '/')) key.remove_suffix(1);
    while (!key.empty() && (key.front() == '\\' || key.front() == '/')) key.remove_prefix(1);
    return std::string(root) + "\\" + std::string(key);
}

bool Registry::KeyExists(std::string_view root, std::string_view key) const {
    return ini_.SectionExists(Section(root, key));
}

std::string Registry::ReadString(std::string_view root, std::string_view key,
                                 std::string_view name) const {
    return ini_.ReadString(Section(root, key), name, "");
}

void Registry::CreateKey(std::string_view root, std::string_view key) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ini_.Path()).parent_path(), ec);
    // A key's parents exist with it.
    std::string full = Section(root, key);
    for (size_t at = full.find('\\', root.size() + 1); at != std::string::npos;
         at = full.find('\\', at + 1))
        ini_.AddSection(full.substr(0, at));
    ini_.AddSection(full);
}

void Registry::WriteString(std::string_view root, std::string_view key, std::string_view name,
                           std::string_view value) {
    CreateKey(root, key);
    ini_.WriteString(Section(root, key), name, value);
}

void Registry::DeleteKey(std::string_view root, std::string_view key) {
    ini_.EraseSection(Section(root, key));
}

}  // namespace silvar
