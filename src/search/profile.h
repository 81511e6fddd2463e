#pragma once
// Search profiles: the criteria of the boxes in an initialisation file
// (section UserProfInfo, key "UPI" + parameter number), Windows-1251, CR LF.
// A file holding the section twice is read and written in its first one.
#include <string>
#include <string_view>
#include <vector>

namespace silvar::search {

inline constexpr std::string_view kProfileSection = "UserProfInfo";
inline constexpr std::string_view kProfileAbsent = "NONE";  // read as an empty criterion

// The key of parameter n: "UPI" and n in decimal.
std::string ProfileKey(int n);

// The criteria of parameters 0..paramCount-1 as the file holds them (blanks
// around a value dropped, at most 2047 characters); empty where the file,
// the section or the entry is missing, and where the entry reads "NONE".
std::vector<std::string> LoadProfile(const std::string& path, int paramCount);

// Writes the non-empty criteria (criteria[n] for parameter n) as entries
// UPIn, replacing those of the same key in place and adding new ones in
// ascending order at the end of the section. Afterwards the section holds no
// other UPI entry, so an empty criterion does not come back on the next load;
// a later section of the same name loses its UPI entries too. Other keys and
// sections stay. The file (and its section) is created when missing, also
// with no criterion set. Throws Error("Unable to write to <path>") when it
// cannot be written.
void SaveProfile(const std::string& path, const std::vector<std::string>& criteria);

// The range bounds of a profile: entries UPR<k>From and UPR<k>To of the same
// section for range row k (texts as typed, Windows-1251). A reader that knows
// only the UPI entries passes them by, and a profile without them has no
// range set, so profiles load both ways.
std::string RangeKey(int row, bool from);
struct ProfileRanges {
    std::vector<std::string> from, to;  // [k] for row k; empty: no bound
};
ProfileRanges LoadProfileRanges(const std::string& path, int rows);
// Saves the criteria as SaveProfile does and the ranges beside them; range
// entries no longer set are removed, the file is written once.
void SaveProfile(const std::string& path, const std::vector<std::string>& criteria,
                 const ProfileRanges& ranges);

// The maker criterion (the maker box's text), in the entry "UPFirm" of the
// same section, which a reader of the UPI entries passes by; "NONE" and a
// missing entry read as no maker.
inline constexpr std::string_view kProfileMakerKey = "UPFirm";

// Everything a profile holds, read from the file once (a large file costs
// one pass, not one per key). The first entry of a key counts.
struct Profile {
    std::vector<std::string> criteria;  // as LoadProfile gives them
    ProfileRanges ranges;               // as LoadProfileRanges gives them
    std::string maker;                  // empty: any maker
};
Profile ReadProfile(const std::string& path, int paramCount, int rows);
// Saves all of it: the set criteria, bounds and maker as entries; the
// section's entries of these kinds that are not set any more are removed.
void SaveProfile(const std::string& path, const Profile& profile);

}  // namespace silvar::search
