#include "search/profile.h"

#include <algorithm>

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

// "UPR" digits "From" or "To", letter case ignored.
bool IsRangeKey(std::string_view key) {
    auto same = [&](size_t at, std::string_view word) {
        if (key.size() < at + word.size()) return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (text::FoldCase(static_cast<unsigned char>(key[at + i])) !=
                static_cast<unsigned char>(word[i]))
                return false;
        return true;
    };
    if (!same(0, "upr")) return false;
    size_t i = 3;
    while (i < key.size() && key[i] >= '0' && key[i] <= '9') ++i;
    if (i == 3) return false;
    return (key.size() == i + 4 && same(i, "from")) || (key.size() == i + 2 && same(i, "to"));
}

}  // namespace

std::string RangeKey(int row, bool from) {
    return "UPR" + std::to_string(row) + (from ? "From" : "To");
}

ProfileRanges LoadProfileRanges(const std::string& path, int rows) {
    const IniFile file(path);
    ProfileRanges out;
    for (int k = 0; k < rows; ++k) {
        out.from.push_back(file.ReadString(kProfileSection, RangeKey(k, true), ""));
        out.to.push_back(file.ReadString(kProfileSection, RangeKey(k, false), ""));
    }
    return out;
}

void SaveProfile(const std::string& path, const std::vector<std::string>& criteria,
                 const ProfileRanges& ranges) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t n = 0; n < criteria.size(); ++n)
        if (!criteria[n].empty())
            entries.emplace_back(ProfileKey(static_cast<int>(n)), criteria[n]);
    for (size_t k = 0; k < std::max(ranges.from.size(), ranges.to.size()); ++k) {
        if (k < ranges.from.size() && !ranges.from[k].empty())
            entries.emplace_back(RangeKey(static_cast<int>(k), true), ranges.from[k]);
        if (k < ranges.to.size() && !ranges.to[k].empty())
            entries.emplace_back(RangeKey(static_cast<int>(k), false), ranges.to[k]);
    }
    IniFile(path).WriteEntries(kProfileSection, entries, [](std::string_view key) {
        return IsCriterionKey(key) || IsRangeKey(key);
    });
}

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
