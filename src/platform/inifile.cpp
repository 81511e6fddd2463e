#include "platform/inifile.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace silvar {

bool IniFile::SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (text::FoldCase(static_cast<unsigned char>(a[i])) !=
            text::FoldCase(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

std::string_view Trim(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// "[name]" -> name; empty view when the line is no section header.
bool SectionName(std::string_view line, std::string_view& name) {
    auto t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    auto close = t.find(']');
    if (close == std::string_view::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
    auto t = Trim(line);
    if (t.empty() || t.front() == ';') return false;
    auto eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

}  // namespace

std::vector<std::string> IniFile::Load() const {
    std::vector<std::string> lines;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return lines;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string data = ss.str();
    size_t i = 0;
    while (i < data.size()) {
        size_t e = data.find_first_of("\r\n", i);
        if (e == std::string::npos) {
            lines.push_back(data.substr(i));
            break;
        }
        lines.push_back(data.substr(i, e - i));
        i = e + ((data[e] == '\r' && e + 1 < data.size() && data[e + 1] == '\n') ? 2 : 1);
    }
    return lines;
}

void IniFile::Save(const std::vector<std::string>& lines) const {
    std::string data;
    for (const auto& l : lines) data += l + "\r\n";
    // A read-only file fails, as the platform's writer does; any other file
    // is written whole beside itself and renamed over the old one, so a
    // failure or a kill leaves the old file as it was.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0)
        throw Error("Unable to write to " + path_);
    try {
        file_io::WriteFileAtomically(path_, data);
    } catch (const Error&) {
        throw Error("Unable to write to " + path_);
    }
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    bool inSection = false;
    for (const auto& line : Load()) {
        std::string_view name, k, v;
        if (SectionName(line, name)) {
            if (inSection) break;  // the first section of the name is the one
            inSection = SameName(name, section);
        } else if (inSection && KeyOf(line, k, v) && SameName(k, key)) {
            return std::string(v.substr(0, kMaxValue));
        }
    }
    return std::string(def);
}

std::vector<std::pair<std::string, std::string>> IniFile::ReadSection(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    bool inSection = false;
    for (const auto& line : Load()) {
        std::string_view name, k, v;
        if (SectionName(line, name)) {
            if (inSection) break;
            inSection = SameName(name, section);
        } else if (inSection && KeyOf(line, k, v)) {
            entries.emplace_back(std::string(k), std::string(v.substr(0, kMaxValue)));
        }
    }
    return entries;
}

bool IniFile::SectionExists(std::string_view section) const {
    for (const auto& line : Load()) {
        std::string_view name;
        if (SectionName(line, name) && SameName(name, section)) return true;
    }
    return false;
}

std::vector<std::string> IniFile::Sections() const {
    std::vector<std::string> out;
    for (const auto& line : Load()) {
        std::string_view name;
        if (SectionName(line, name)) out.emplace_back(name);
    }
    return out;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    auto lines = Load();
    const std::string entry = std::string(key) + "=" + std::string(value);
    bool inSection = false;
    size_t sectionEnd = std::string::npos;  // index after the section's last entry
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name, k, v;
        if (SectionName(lines[i], name)) {
            if (inSection) break;
            inSection = SameName(name, section);
            if (inSection) sectionEnd = i + 1;
        } else if (inSection) {
            if (KeyOf(lines[i], k, v) && SameName(k, key)) {
                // The entry keeps the spelling of its key; only the value changes.
                lines[i] = std::string(k) + "=" + std::string(value);
                return Save(lines);
            }
            if (!Trim(lines[i]).empty()) sectionEnd = i + 1;
        }
    }
    if (sectionEnd == std::string::npos) {
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    } else {
        lines.insert(lines.begin() + static_cast<long>(sectionEnd), entry);
    }
    Save(lines);
}

void IniFile::AddSection(std::string_view section) {
    if (SectionExists(section)) return;
    auto lines = Load();
    lines.push_back("[" + std::string(section) + "]");
    Save(lines);
}

void IniFile::EraseSection(std::string_view section) {
    auto lines = Load();
    std::vector<std::string> kept;
    bool skipping = false;
    for (auto& line : lines) {
        std::string_view name;
        if (SectionName(line, name)) skipping = SameName(name, section);
        if (!skipping) kept.push_back(std::move(line));
    }
    if (kept.size() != lines.size()) Save(kept);
}

void IniFile::WriteEntries(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& entries,
                           const std::function<bool(std::string_view key)>& owns) {
    const auto lines = Load();
    std::vector<std::string> out;
    std::vector<bool> placed(entries.size(), false);
    bool inSection = false, found = false, inDuplicate = false;
    size_t sectionEnd = 0;  // in out: after the section's last non-blank line
    auto entryOf = [&](std::string_view key) -> int {
        for (size_t e = 0; e < entries.size(); ++e)
            if (SameName(entries[e].first, key)) return static_cast<int>(e);
        return -1;
    };
    for (const auto& line : lines) {
        std::string_view name, k, v;
        if (SectionName(line, name)) {
            inSection = !found && SameName(name, section);
            inDuplicate = found && SameName(name, section);
            out.push_back(line);
            if (inSection) {
                found = true;
                sectionEnd = out.size();
            }
            continue;
        }
        if (inSection && KeyOf(line, k, v)) {
            const int e = entryOf(k);
            if (e >= 0 && !placed[static_cast<size_t>(e)]) {
                placed[static_cast<size_t>(e)] = true;
                out.push_back(std::string(k) + "=" + entries[static_cast<size_t>(e)].second);
                sectionEnd = out.size();
                continue;
            }
            if (e >= 0 || owns(k)) continue;  // a claimed key not to be kept
        }
        if (inDuplicate && KeyOf(line, k, v) && (entryOf(k) >= 0 || owns(k))) continue;
        out.push_back(line);
        if (inSection && !Trim(line).empty()) sectionEnd = out.size();
    }
    std::vector<std::string> added;
    for (size_t e = 0; e < entries.size(); ++e)
        if (!placed[e]) added.push_back(entries[e].first + "=" + entries[e].second);
    if (!found) {
        out.push_back("[" + std::string(section) + "]");
        out.insert(out.end(), added.begin(), added.end());
    } else {
        out.insert(out.begin() + static_cast<long>(sectionEnd), added.begin(), added.end());
    }
    Save(out);
}

}  // namespace silvar
