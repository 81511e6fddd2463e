#include "catalog/replace.h"

#include <cstring>

#include "platform/text.h"

namespace silvar::catalog {
namespace {

// Position of the next occurrence of the folded pattern from 'from', or npos.
size_t FindNoCase(std::string_view text, const std::string& folded, size_t from) {
    const size_t m = folded.size();
    if (m > text.size()) return std::string_view::npos;
    const auto first = static_cast<unsigned char>(folded[0]);
    const unsigned char firstUpper = text::UpperCase(first);
    for (size_t i = from; i + m <= text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c != first && c != firstUpper && text::FoldCase(c) != first) continue;
        size_t k = 1;
        while (k < m && text::FoldCase(static_cast<unsigned char>(text[i + k])) ==
                            static_cast<unsigned char>(folded[k]))
            ++k;
        if (k == m) return i;
    }
    return std::string_view::npos;
}

std::string Fold(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern,
                             std::string_view replacement) {
    if (pattern.empty()) return std::string(text);
    const std::string folded = Fold(pattern);
    std::string out;
    size_t from = 0;
    size_t at = FindNoCase(text, folded, 0);
    if (at == std::string_view::npos) return std::string(text);
    out.reserve(text.size() + replacement.size());
    while (at != std::string_view::npos) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + pattern.size();
        at = FindNoCase(text, folded, from);
    }
    out.append(text.substr(from));
    return out;
}

void ReplaceAllNoCaseIn(std::string& text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return;
    const std::string folded = Fold(pattern);
    if (FindNoCase(text, folded, 0) == std::string_view::npos) return;
    text = ReplaceAllNoCase(text, pattern, replacement);
}

}  // namespace silvar::catalog
