#pragma once
// Initialisation files (sections, keys, values) with the rules of the Windows
// reader and writer: section and key names match without regard to case,
// blanks around a value are dropped, a value is read up to 2047 characters;
// writing creates the file, appends a missing section, replaces an existing
// entry in place and appends a new one at the end of its section. Bytes are
// kept as they are (Windows-1251 in profile files); lines end in CR LF.
// Each write replaces the whole file by a temporary file renamed over it
// (platform/file_io.h), so a failure or a kill leaves the old file whole; a
// read-only file is refused as the Windows writer refuses it.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace silvar {

class IniFile {
public:
    explicit IniFile(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

    // The value, or def when the file, the section or the key is missing.
    // A file holding the section twice is read in its first one, the one
    // the writers edit.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def) const;
    // Every entry of the section (the first of that name), in file order:
    // keys as the file spells them, values as ReadString gives them. The
    // file is read once, for a reader that wants many keys.
    std::vector<std::pair<std::string, std::string>> ReadSection(std::string_view section) const;
    bool SectionExists(std::string_view section) const;
    std::vector<std::string> Sections() const;

    // Throws Error("Unable to write to <path>") when the file cannot be written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Adds an empty section when it is missing.
    void AddSection(std::string_view section);
    void EraseSection(std::string_view section);

    // Makes the section hold exactly these entries among the keys that owns
    // claims: an existing entry gets its new value in its place, a new one is
    // added at the end of the section, and every other claimed key in the
    // section is removed. Keys it does not claim and the other sections stay
    // as they are; a missing file or section is created. When the file holds
    // the section more than once, the first is written and the claimed keys
    // of the later ones are removed, so none of them comes back to a reader
    // that looks further. The file is written once, whole (Error "Unable to
    // write to <path>" when it cannot be).
    void WriteEntries(std::string_view section,
                      const std::vector<std::pair<std::string, std::string>>& entries,
                      const std::function<bool(std::string_view key)>& owns);

    static constexpr size_t kMaxValue = 2047;
    // Section and key names match without regard to letter case, Cyrillic
    // letters included.
    static bool SameName(std::string_view a, std::string_view b);

private:
    std::vector<std::string> Load() const;  // lines without their ends
    void Save(const std::vector<std::string>& lines) const;
    std::string path_;
};

}  // namespace silvar
