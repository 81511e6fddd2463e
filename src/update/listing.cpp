#include "update/listing.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace silvar::update {

namespace {

std::vector<std::string_view> Fields(std::string_view line, std::size_t count,
                                     std::string_view* rest) {
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (fields.size() < count) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) break;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        fields.push_back(line.substr(i, j - i));
        i = j;
    }
    if (rest) *rest = i < line.size() ? line.substr(i) : std::string_view{};
    return fields;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsMonth(std::string_view s) {
    static const std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (s.size() != 3) return false;
    for (auto m : months) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::tolower(static_cast<unsigned char>(s[k])) == m[k];
        if (same) return true;
    }
    return false;
}

bool IsTimeOrYear(std::string_view s) {
    if (AllDigits(s)) return s.size() == 4;
    const auto colon = s.find(':');
    return colon != std::string_view::npos && AllDigits(s.substr(0, colon)) &&
           AllDigits(s.substr(colon + 1));
}

std::int64_t ToSize(std::string_view s) {
    std::int64_t v = -1;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// "-rw-r--r--   1 owner group   123 Dec 18 22:18 name": the name starts one
// blank after the time or year; the size stands just before the month. The
// owner and group columns may be missing.
std::optional<ListingEntry> ParseUnix(std::string_view line) {
    if (line.size() < 10 || std::string_view("-dlbcps").find(line[0]) == std::string_view::npos)
        return std::nullopt;
    std::string_view rest;
    const auto f = Fields(line, 9, &rest);
    for (std::size_t m = 2; m + 2 < f.size(); ++m) {
        if (!IsMonth(f[m]) || !AllDigits(f[m + 1]) || !IsTimeOrYear(f[m + 2])) continue;
        if (!AllDigits(f[m - 1])) continue;
        // Where the name starts: one blank after the time-or-year field.
        const std::size_t end = f[m + 2].data() - line.data() + f[m + 2].size();
        if (end + 1 >= line.size()) return std::nullopt;
        ListingEntry e;
        e.name = std::string(line.substr(end + 1));
        e.folder = line[0] == 'd';
        e.size = ToSize(f[m - 1]);
        if (line[0] == 'l') {
            if (auto arrow = e.name.find(" -> "); arrow != std::string::npos) e.name.resize(arrow);
            e.size = -1;  // the length of the link's text, not of the file it names
        }
        return e;
    }
    return std::nullopt;
}

// "12-18-26  10:18PM       <DIR>          name" or "... 1234 name".
std::optional<ListingEntry> ParseDos(std::string_view line) {
    std::string_view rest;
    const auto f = Fields(line, 3, &rest);
    if (f.size() < 3) return std::nullopt;
    const auto& date = f[0];
    if (date.size() < 8 || !std::isdigit(static_cast<unsigned char>(date[0])) ||
        (date[2] != '-' && date[2] != '/'))
        return std::nullopt;
    const auto& time = f[1];
    if (time.size() < 6 || time.find(':') == std::string_view::npos ||
        (time.substr(time.size() - 2) != "AM" && time.substr(time.size() - 2) != "PM"))
        return std::nullopt;
    const bool folder = f[2] == "<DIR>";
    if (!folder && !AllDigits(f[2])) return std::nullopt;
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i >= rest.size()) return std::nullopt;
    ListingEntry e;
    e.name = std::string(rest.substr(i));
    e.folder = folder;
    e.size = folder ? -1 : ToSize(f[2]);
    return e;
}

}  // namespace

std::optional<ListingEntry> ParseListingLine(std::string_view line) {
    // Only a line end goes: a name may itself end in a CR, and taking that
    // away would make it another name.
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    if (auto e = ParseUnix(line)) return e;
    if (auto e = ParseDos(line)) return e;
    // "total 12" and other summary lines carry no entry.
    std::string_view rest;
    const auto f = Fields(line, 2, &rest);
    if (f.size() == 2 && f[0] == "total" && AllDigits(f[1]) && rest.empty()) return std::nullopt;
    // A line of another format: the original server's fixed column.
    if (line.size() > 56) return ListingEntry{std::string(line.substr(56)), false, -1};
    return std::nullopt;
}

std::string EntryNameOf(std::string_view line) {
    auto e = ParseListingLine(line);
    return e ? e->name : std::string();
}

bool IsSafeEntryName(std::string_view name, std::size_t maxBytes) {
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    if (name.size() > maxBytes) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace silvar::update
