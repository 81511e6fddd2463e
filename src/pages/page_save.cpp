#include "pages/page_save.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace silvar::pages {

namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string LowerCopy(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

std::string Decode(std::string_view ref) {
    std::string out;
    for (size_t i = 0; i < ref.size(); ++i) {
        if (ref[i] == '%' && i + 2 < ref.size() &&
            std::isxdigit(static_cast<unsigned char>(ref[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(ref[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(ref.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else if (ref.substr(i, 5) == "&amp;") {
            out += '&';
            i += 4;
        } else {
            out += ref[i];
        }
    }
    return out;
}

// The address as a relative path below the page's folder, or empty.
std::string AsRelativePath(std::string_view ref) {
    while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.front())))
        ref.remove_prefix(1);
    while (!ref.empty() && std::isspace(static_cast<unsigned char>(ref.back())))
        ref.remove_suffix(1);
    if (const size_t cut = ref.find_first_of("?#"); cut != std::string_view::npos)
        ref = ref.substr(0, cut);
    if (ref.empty() || ref.front() == '/' || ref.front() == '\\') return {};
    // A scheme ("http:", "data:", "file:", "C:") comes before any slash.
    const size_t colon = ref.find(':');
    if (colon != std::string_view::npos && ref.find('/') > colon) return {};
    std::string path = Decode(ref);
    std::replace(path.begin(), path.end(), '\\', '/');
    for (const auto& part : fs::path(path))
        if (part == "..") return {};
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

void AddUnique(std::vector<std::string>& list, std::string path) {
    if (!path.empty() && std::find(list.begin(), list.end(), path) == list.end())
        list.push_back(std::move(path));
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    file_io::WriteFileAtomically(path, bytes);
}

}  // namespace

std::vector<std::string> RelativeReferences(std::string_view text) {
    std::vector<std::string> out;
    const std::string lower = LowerCopy(text);
    // Attributes: name = "value" | 'value' | value
    for (const char* attr : {"src", "href", "background"}) {
        const std::string name = attr;
        for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
            if (at > 0 &&
                (std::isalnum(static_cast<unsigned char>(lower[at - 1])) || lower[at - 1] == '-'))
                continue;
            size_t i = at + name.size();
            while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i]))) ++i;
            if (i >= lower.size() || lower[i] != '=') continue;
            ++i;
            while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i]))) ++i;
            if (i >= lower.size()) break;
            size_t end;
            if (lower[i] == '"' || lower[i] == '\'') {
                const char q = lower[i++];
                end = lower.find(q, i);
            } else {
                end = lower.find_first_of(" \t\r\n>", i);
            }
            if (end == std::string::npos) end = lower.size();
            AddUnique(out, AsRelativePath(text.substr(i, end - i)));
        }
    }
    // Style text: url(value), url("value"), url('value')
    for (size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 1)) {
        size_t i = at + 4;
        const size_t end = lower.find(')', i);
        if (end == std::string::npos) break;
        std::string_view v = text.substr(i, end - i);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front())))
            v.remove_prefix(1);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        AddUnique(out, AsRelativePath(v));
    }
    return out;
}

SavedPage SaveCompletePage(std::string_view bytes, const std::string& sourceFolder,
                           const std::string& targetPath, const ReplaceQuestion& mayReplace) {
    const fs::path source(sourceFolder);
    const fs::path target = fs::path(targetPath).parent_path();
    SavedPage saved;
    struct Copy {
        std::string rel;
        fs::path to;
        std::string content;
    };
    std::vector<Copy> copies;
    std::vector<std::string> queue = RelativeReferences(bytes);
    std::vector<std::string> seen;
    for (size_t k = 0; k < queue.size(); ++k) {
        const std::string rel = queue[k];
        if (std::find(seen.begin(), seen.end(), rel) != seen.end()) continue;
        seen.push_back(rel);
        // Our pages are Windows-1251 and refer to files by their names in
        // that code page, while the file system names are UTF-8: the name
        // as it stands first, then as Windows-1251 text.
        fs::path from = source / rel;
        fs::path to = target / rel;
        std::error_code ec;
        if (!fs::is_regular_file(from, ec)) {
            const std::string utf8 = text::Cp1251ToUtf8(rel);
            from = source / utf8;
            to = target / utf8;
        }
        if (!fs::is_regular_file(from, ec)) {
            saved.missing.push_back(rel);
            continue;
        }
        std::string content, error;
        if (!file_io::TryReadWholeFile(from.string(), content, error)) throw Error(error);
        // A style sheet brings what it uses, relative to its own folder.
        if (LowerCopy(from.extension().string()) == ".css") {
            const fs::path base = fs::path(rel).parent_path();
            for (const std::string& inner : RelativeReferences(content))
                queue.push_back((base / inner).lexically_normal().generic_string());
        }
        if (fs::exists(to, ec) && fs::equivalent(from, to, ec)) continue;  // saved in place
        copies.push_back({rel, to, std::move(content)});
    }
    // Every question before anything is written: a file of a page saved
    // there before is replaced only with the user's yes.
    std::vector<const Copy*> toWrite;
    for (const Copy& c : copies) {
        std::error_code ec;
        if (fs::exists(c.to, ec)) {
            std::string there, error;
            if (file_io::TryReadWholeFile(c.to.string(), there, error) && there == c.content)
                continue;  // the same bytes are there already
            if (!mayReplace || !mayReplace(c.rel, c.to.string())) {
                saved.kept.push_back(c.rel);
                continue;
            }
        }
        toWrite.push_back(&c);
    }
    WriteBytes(targetPath, bytes);
    for (const Copy* c : toWrite) {
        std::error_code ec;
        fs::create_directories(c->to.parent_path(), ec);
        if (ec)
            throw Error("Не удаётся создать папку " + c->to.parent_path().string() + ": " +
                        ec.message());
        WriteBytes(c->to.string(), c->content);
        saved.copied.push_back(c->rel);
    }
    return saved;
}

}  // namespace silvar::pages
