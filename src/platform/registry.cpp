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

std::string Registry::StoredSection(std::string_view root, std::string_view key) const {
    const std::string wanted = Section(root, key);
    if (ini_.SectionExists(wanted)) return wanted;
    // A key written by another tool may carry a trailing backslash in
    // its file; the registry names it the same key.
    for (const std::string& stored : ini_.Sections()) {
        std::string_view rest(stored);
        const size_t sep = rest.find('\\');
        if (sep == std::string_view::npos) continue;
        const std::string canonical = Section(rest.substr(0, sep), rest.substr(sep + 1));
        if (IniFile::SameName(canonical, wanted)) return stored;
    }
    return wanted;
}

bool Registry::KeyExists(std::string_view root, std::string_view key) const {
    return ini_.SectionExists(StoredSection(root, key));
}

std::string Registry::ReadString(std::string_view root, std::string_view key,
                                 std::string_view name) const {
    return ini_.ReadString(StoredSection(root, key), name, "");
}

void Registry::CreateKey(std::string_view root, std::string_view key) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ini_.Path()).parent_path(), ec);
    // A key's parents exist with it.
    if (StoredSection(root, key) != Section(root, key)) return;  // held under another spelling
    std::string full = Section(root, key);
    for (size_t at = full.find('\\', root.size() + 1); at != std::string::npos;
         at = full.find('\\', at + 1))
        ini_.AddSection(full.substr(0, at));
    ini_.AddSection(full);
}

void Registry::WriteString(std::string_view root, std::string_view key, std::string_view name,
                           std::string_view value) {
    CreateKey(root, key);
    ini_.WriteString(StoredSection(root, key), name, value);
}

void Registry::DeleteKey(std::string_view root, std::string_view key) {
    ini_.EraseSection(StoredSection(root, key));
}

}  // namespace silvar
