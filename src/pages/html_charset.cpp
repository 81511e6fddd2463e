#include "pages/html_charset.h"

#include <cctype>

namespace silvar::pages {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Position of the next occurrence of an ASCII lower-case word, any letter case.
size_t FindAscii(std::string_view text, std::string_view word, size_t from) {
    for (size_t i = from; i + word.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < word.size() && Lower(text[i + k]) == word[k]) ++k;
        if (k == word.size()) return i;
    }
    return std::string_view::npos;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

}  // namespace

bool DeclaresCharset(std::string_view html) { return !DeclaredCharset(html).empty(); }

std::string DeclaredCharset(std::string_view html) {
    if (html.starts_with("\xEF\xBB\xBF")) return "utf-8";
    if (html.starts_with("\xFF\xFE")) return "utf-16le";
    if (html.starts_with("\xFE\xFF")) return "utf-16be";
    for (size_t at = FindAscii(html, "<meta", 0); at != std::string_view::npos;
         at = FindAscii(html, "<meta", at + 5)) {
        const size_t end = html.find('>', at);
        const std::string_view tag =
            html.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        for (size_t c = FindAscii(tag, "charset", 0); c != std::string_view::npos;
             c = FindAscii(tag, "charset", c + 7)) {
            size_t p = c + 7;
            while (p < tag.size() && IsSpace(tag[p])) ++p;
            if (p >= tag.size() || tag[p] != '=') continue;
            ++p;
            while (p < tag.size() && (IsSpace(tag[p]) || tag[p] == '"' || tag[p] == '\'')) ++p;
            if (p >= tag.size() || !std::isalnum(static_cast<unsigned char>(tag[p]))) continue;
            std::string name;
            while (p < tag.size() && !IsSpace(tag[p]) && tag[p] != '"' && tag[p] != '\'' &&
                   tag[p] != ';' && tag[p] != '/')
                name += Lower(tag[p++]);
            return name;
        }
    }
    return {};
}

}  // namespace silvar::pages
