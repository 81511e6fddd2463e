#include "search/profile.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "platform/inifile.h"
#include "platform/text.h"

namespace silvar::search {
namespace {

// Whether key begins with word, letter case ignored as the reader does.
bool StartsWithWord(std::string_view key, size_t at, std::string_view word) {
    if (key.size() < at + word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (text::FoldCase(static_cast<unsigned char>(key[at + i])) !=
            static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

// The end of the run of decimal digits from at.
size_t DigitsEnd(std::string_view key, size_t at) {
    while (at < key.size() && key[at] >= '0' && key[at] <= '9') ++at;
    return at;
}

// The number of digits [from, to) when they spell it as std::to_string does
// (no leading zero) and it is small; what the keys the program writes hold.
std::optional<int> PlainNumber(std::string_view key, size_t from, size_t to) {
    if (to == from || to - from > 6 || (key[from] == '0' && to - from > 1)) return std::nullopt;
    int n = 0;
    for (size_t i = from; i < to; ++i) n = n * 10 + (key[i] - '0');
    return n;
}

// "UPI" followed by decimal digits, letter case ignored as the reader does.
bool IsCriterionKey(std::string_view key) {
    return key.size() > 3 && StartsWithWord(key, 0, "upi") && DigitsEnd(key, 3) == key.size();
}

// "UPR" digits "From" or "To", letter case ignored.
bool IsRangeKey(std::string_view key) {
    if (!StartsWithWord(key, 0, "upr")) return false;
    const size_t i = DigitsEnd(key, 3);
    if (i == 3) return false;
    return (key.size() == i + 4 && StartsWithWord(key, i, "from")) ||
           (key.size() == i + 2 && StartsWithWord(key, i, "to"));
}

bool IsMakerKey(std::string_view key) { return IniFile::SameName(key, kProfileMakerKey); }

// The parameter number of a key that reads as ProfileKey(n).
std::optional<int> CriterionNumber(std::string_view key) {
    if (!IsCriterionKey(key)) return std::nullopt;
    return PlainNumber(key, 3, key.size());
}

// The row and end of a key that reads as RangeKey(row, from).
std::optional<std::pair<int, bool>> RangeOf(std::string_view key) {
    if (!IsRangeKey(key)) return std::nullopt;
    const size_t end = DigitsEnd(key, 3);
    const auto row = PlainNumber(key, 3, end);
    if (!row) return std::nullopt;
    return std::pair{*row, key.size() == end + 4};
}

std::string Criterion(std::string value) {
    if (value == kProfileAbsent) value.clear();
    return value;
}

}  // namespace

std::string ProfileKey(int n) { return "UPI" + std::to_string(n); }

std::string RangeKey(int row, bool from) {
    return "UPR" + std::to_string(row) + (from ? "From" : "To");
}

Profile ReadProfile(const std::string& path, int paramCount, int rows) {
    Profile p;
    p.criteria.resize(static_cast<size_t>(std::max(paramCount, 0)));
    p.ranges.from.resize(static_cast<size_t>(std::max(rows, 0)));
    p.ranges.to.resize(static_cast<size_t>(std::max(rows, 0)));
    // The first entry of a key counts, as for a reader asking key by key.
    std::vector<bool> criterionSeen(p.criteria.size()), fromSeen(p.ranges.from.size()),
        toSeen(p.ranges.to.size());
    bool makerSeen = false;
    for (auto& [key, value] : IniFile(path).ReadSection(kProfileSection)) {
        if (const auto n = CriterionNumber(key)) {
            const auto at = static_cast<size_t>(*n);
            if (at < p.criteria.size() && !criterionSeen[at]) {
                criterionSeen[at] = true;
                p.criteria[at] = Criterion(std::move(value));
            }
        } else if (const auto range = RangeOf(key)) {
            const auto at = static_cast<size_t>(range->first);
            auto& seen = range->second ? fromSeen : toSeen;
            auto& texts = range->second ? p.ranges.from : p.ranges.to;
            if (at < texts.size() && !seen[at]) {
                seen[at] = true;
                texts[at] = std::move(value);
            }
        } else if (IsMakerKey(key) && !makerSeen) {
            makerSeen = true;
            p.maker = Criterion(std::move(value));
        }
    }
    return p;
}

std::vector<std::string> LoadProfile(const std::string& path, int paramCount) {
    return ReadProfile(path, paramCount, 0).criteria;
}

ProfileRanges LoadProfileRanges(const std::string& path, int rows) {
    return ReadProfile(path, 0, rows).ranges;
}

namespace {

// Writes the set texts of profile as entries; the keys owns claims and the
// profile leaves unset go.
void WriteProfile(const std::string& path, const Profile& profile,
                  const std::function<bool(std::string_view key)>& owns) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t n = 0; n < profile.criteria.size(); ++n)
        if (!profile.criteria[n].empty())
            entries.emplace_back(ProfileKey(static_cast<int>(n)), profile.criteria[n]);
    const ProfileRanges& ranges = profile.ranges;
    for (size_t k = 0; k < std::max(ranges.from.size(), ranges.to.size()); ++k) {
        if (k < ranges.from.size() && !ranges.from[k].empty())
            entries.emplace_back(RangeKey(static_cast<int>(k), true), ranges.from[k]);
        if (k < ranges.to.size() && !ranges.to[k].empty())
            entries.emplace_back(RangeKey(static_cast<int>(k), false), ranges.to[k]);
    }
    if (!profile.maker.empty()) entries.emplace_back(std::string(kProfileMakerKey), profile.maker);
    IniFile(path).WriteEntries(kProfileSection, entries, owns);
}

}  // namespace

void SaveProfile(const std::string& path, const Profile& profile) {
    WriteProfile(path, profile, [](std::string_view key) {
        return IsCriterionKey(key) || IsRangeKey(key) || IsMakerKey(key);
    });
}

void SaveProfile(const std::string& path, const std::vector<std::string>& criteria,
                 const ProfileRanges& ranges) {
    WriteProfile(path, Profile{criteria, ranges, {}},
                 [](std::string_view key) { return IsCriterionKey(key) || IsRangeKey(key); });
}

void SaveProfile(const std::string& path, const std::vector<std::string>& criteria) {
    WriteProfile(path, Profile{criteria, {}, {}}, IsCriterionKey);
}

}  // namespace silvar::search
