#include "search/profile.h"

#include "platform/inifile.h"
#include "platform/text.h"

namespace silvar::search {
namespace {

// "UPI" followed by decimal digits, letter case ignored as the reader does.
bool IsCriterionKey(std::string_view key) {
    if (key.size() < 4) return false;
    for (size_t i = 0; i < 3; ++i)
        if (text::FoldCase(static_cast<unsigned char>(key[i])) !=
            static_cast<unsigned char>("upi"[i]))
            return false;
    for (size_t i = 3; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

}  // namespace

std::string ProfileKey(int n) { return "UPI" + std::to_string(n); }

std::vector<std::string> LoadProfile(const std::string& path, int paramCount) {
    const IniFile file(path);
    std::vector<std::string> criteria;
    for (int n = 0; n < paramCount; ++n) {
        std::string value = file.ReadString(kProfileSection, ProfileKey(n), kProfileAbsent);
        if (value == kProfileAbsent) value.clear();
        criteria.push_back(std::move(value));
    }
    return criteria;
}

void SaveProfile(const std::string& path, const std::vector<std::string>& criteria) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t n = 0; n < criteria.size(); ++n)
        if (!criteria[n].empty())
            entries.emplace_back(ProfileKey(static_cast<int>(n)), criteria[n]);
    IniFile(path).WriteEntries(kProfileSection, entries, IsCriterionKey);
}

}  // namespace silvar::search
