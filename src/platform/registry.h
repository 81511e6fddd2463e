#pragma once
// The registry keys the program reads and creates, kept in one INI file: one
// section per key ("HKEY_LOCAL_MACHINE\Software\..."), string values as its
// entries. The file is $SILVAR_REGISTRY_FILE, else
// $XDG_CONFIG_HOME/silvar/registry.ini (~/.config/silvar/registry.ini).
#include <string>
#include <string_view>

#include "platform/inifile.h"

namespace silvar {

class Registry {
public:
    static constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";

    // The registry of this user (the path rule above).
    Registry();
    explicit Registry(std::string iniPath);
    static std::string DefaultPath();
    const std::string& Path() const { return ini_.Path(); }

    // Key paths as written in the program: "Software\Borland\Database Engine\";
    // a trailing backslash and letter case do not matter.
    bool KeyExists(std::string_view root, std::string_view key) const;
    // An absent value reads as an empty text.
    std::string ReadString(std::string_view root, std::string_view key, std::string_view name) const;
    void CreateKey(std::string_view root, std::string_view key);
    void WriteString(std::string_view root, std::string_view key, std::string_view name,
                     std::string_view value);
    void DeleteKey(std::string_view root, std::string_view key);

private:
    static std::string Section(std::string_view root, std::string_view key);
    // The section that holds the key as the file spells it; Section() when
    // the file does not hold it.
    std::string StoredSection(std::string_view root, std::string_view key) const;
    IniFile ini_;
};

}  // namespace silvar
