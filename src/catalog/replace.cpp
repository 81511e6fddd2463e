#include "catalog/replace.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text.h"

namespace silvar::catalog {
namespace {

// The code page's lower-case forms, and for each of them the bytes that fold
// to it, looked up once: a page render runs some seventy searches over the
// whole page.
struct CaseTables {
    std::array<unsigned char, 256> fold{};
    std::array<std::array<unsigned char, 4>, 256> forms{};  // bytes folding to c
    std::array<unsigned char, 256> formCount{};
};

const CaseTables& Tables() {
    static const CaseTables tables = [] {
        CaseTables t;
        for (int c = 0; c < 256; ++c) {
            const unsigned char f = text::FoldCase(static_cast<unsigned char>(c));
            t.fold[static_cast<size_t>(c)] = f;
            if (t.formCount[f] < 4) t.forms[f][t.formCount[f]] = static_cast<unsigned char>(c);
            ++t.formCount[f];
        }
        return t;
    }();
    return tables;
}

// Position of the next occurrence of the folded pattern from 'from', or npos.
size_t FindNoCase(std::string_view text, const std::string& folded, size_t from) {
    const size_t m = folded.size();
    if (m > text.size()) return std::string_view::npos;
    const CaseTables& ct = Tables();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(folded.data());
    const unsigned char first = p[0];
    const size_t last = text.size() - m;
    auto matchesAt = [&](size_t i) {
        size_t k = 1;
        while (k < m && ct.fold[t[i + k]] == p[k]) ++k;
        return k == m;
    };
    const int forms = ct.formCount[first];
    if (forms > 2) {  // no letter of the code page has more than two forms; kept general
        for (size_t i = from; i <= last; ++i)
            if (ct.fold[t[i]] == first && matchesAt(i)) return i;
        return std::string_view::npos;
    }
    // The candidates are found by memchr, one cursor per form of the first
    // letter, each moved on only once it has been passed.
    constexpr size_t npos = std::string_view::npos;
    auto next = [&](int k, size_t i) -> size_t {
        const void* hit = std::memchr(t + i, ct.forms[first][static_cast<size_t>(k)], last + 1 - i);
        return hit ? static_cast<size_t>(static_cast<const unsigned char*>(hit) - t) : npos;
    };
    if (from > last) return npos;
    size_t at[2] = {next(0, from), forms == 2 ? next(1, from) : npos};
    for (;;) {
        const int k = at[0] <= at[1] ? 0 : 1;
        const size_t i = at[k];
        if (i == npos) return npos;
        if (matchesAt(i)) return i;
        at[k] = i < last ? next(k, i + 1) : npos;
    }
}

std::string Fold(std::string_view s) {
    const auto& fold = Tables().fold;
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
    return out;
}

// The text with every occurrence replaced, the first one being at 'at'.
std::string ReplaceFrom(std::string_view text, const std::string& folded, size_t patternSize,
                        std::string_view replacement, size_t at) {
    std::string out;
    out.reserve(text.size() + replacement.size());
    size_t from = 0;
    while (at != std::string_view::npos) {
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + patternSize;
        at = FindNoCase(text, folded, from);
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern,
                             std::string_view replacement) {
    if (pattern.empty()) return std::string(text);
    const std::string folded = Fold(pattern);
    const size_t at = FindNoCase(text, folded, 0);
    if (at == std::string_view::npos) return std::string(text);
    return ReplaceFrom(text, folded, pattern.size(), replacement, at);
}

void ReplaceAllNoCaseIn(std::string& text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return;
    const std::string folded = Fold(pattern);
    const size_t at = FindNoCase(text, folded, 0);
    if (at == std::string_view::npos) return;
    text = ReplaceFrom(text, folded, pattern.size(), replacement, at);
}

}  // namespace silvar::catalog
