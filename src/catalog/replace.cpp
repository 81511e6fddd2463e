#include "catalog/replace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

std::string Fold(std::string_view s) {
    const auto& fold = Tables().fold;
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(fold[static_cast<unsigned char>(c)]);
    return out;
}

// Every occurrence of the pattern in the text, letter case ignored, left to
// right and not overlapping. One pass over the text: a place is a candidate
// when its byte is a case form of the pattern's first letter and the byte
// m - 1 further on one of its last letter; only candidates are compared in
// full. Sixteen places are tested at a time where the processor allows it,
// four such blocks at once.
// The work is bounded by the text's length times the pattern's, whatever
// case forms the text holds (a hostile page may repeat a placeholder's
// first letter millions of times).
std::vector<size_t> Occurrences(std::string_view text, std::string_view pattern) {
    std::vector<size_t> found;
    const size_t m = pattern.size();
    const size_t n = text.size();
    if (m == 0 || m > n) return found;
    const CaseTables& ct = Tables();
    const std::string needle = Fold(pattern);
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const auto* p = reinterpret_cast<const unsigned char*>(needle.data());
    const size_t last = n - m;  // the last place a match can start
    auto matchesAt = [&](size_t i) {
        size_t k = 0;
        while (k < m && ct.fold[t[i + k]] == p[k]) ++k;
        return k == m;
    };
    size_t from = 0;  // a match may not overlap the one before
    size_t i = 0;
#ifdef __SSE2__
    const unsigned char f = p[0], l = p[m - 1];
    if (ct.formCount[f] <= 2 && ct.formCount[l] <= 2) {
        // A letter's two forms; a byte that is no letter stands for itself twice.
        auto form = [&](unsigned char c, int k) {
            return static_cast<char>(ct.forms[c][ct.formCount[c] == 2 ? k : 0]);
        };
        const __m128i f0 = _mm_set1_epi8(form(f, 0)), f1 = _mm_set1_epi8(form(f, 1));
        const __m128i l0 = _mm_set1_epi8(form(l, 0)), l1 = _mm_set1_epi8(form(l, 1));
        auto block = [&](size_t base) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + base));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + base + m - 1));
            const __m128i hitA = _mm_or_si128(_mm_cmpeq_epi8(a, f0), _mm_cmpeq_epi8(a, f1));
            const __m128i hitB = _mm_or_si128(_mm_cmpeq_epi8(b, l0), _mm_cmpeq_epi8(b, l1));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(hitA, hitB)));
        };
        auto candidates = [&](size_t base, unsigned mask) {
            while (mask) {
                const size_t j = base + static_cast<size_t>(__builtin_ctz(mask));
                mask &= mask - 1;
                if (j >= from && matchesAt(j)) {
                    found.push_back(j);
                    from = j + m;
                }
            }
        };
        // Four blocks at a time: on most of a page none of them holds a
        // candidate, and one test of the four says so.
        while (i + 63 <= last) {
            const unsigned m0 = block(i), m1 = block(i + 16), m2 = block(i + 32), m3 = block(i + 48);
            if (m0 | m1 | m2 | m3) {
                candidates(i, m0);
                candidates(i + 16, m1);
                candidates(i + 32, m2);
                candidates(i + 48, m3);
            }
            i = std::max(i + 64, from);
        }
        for (; i + 15 <= last; i += 16) {
            candidates(i, block(i));
            if (from > i + 16) i = from - 16;  // the loop's step lands on 'from'
        }
        if (i < from) i = from;
    }
#endif
    for (; i <= last; ++i) {
        if (i >= from && matchesAt(i)) {
            found.push_back(i);
            from = i + m;
            i = from - 1;
        }
    }
    return found;
}

// The text with the pattern's occurrences at 'at' replaced. The result's size
// is known beforehand, so the pieces are copied straight into place: a page
// made from a hostile memo may hold millions of them.
std::string ReplaceAt(std::string_view text, const std::vector<size_t>& at, size_t patternSize,
                      std::string_view replacement) {
    std::string out;
    out.resize(text.size() - at.size() * patternSize + at.size() * replacement.size());
    char* dst = out.data();
    const char* src = text.data();
    const size_t r = replacement.size();
    size_t from = 0;
    for (size_t i : at) {
        std::memcpy(dst, src + from, i - from);
        dst += i - from;
        if (r == 1)
            *dst = replacement[0];
        else if (r)
            std::memcpy(dst, replacement.data(), r);
        dst += r;
        from = i + patternSize;
    }
    std::memcpy(dst, src + from, text.size() - from);
    return out;
}

}  // namespace

std::string ReplaceAllNoCase(std::string_view text, std::string_view pattern,
                             std::string_view replacement) {
    if (pattern.empty()) return std::string(text);
    const std::vector<size_t> at = Occurrences(text, pattern);
    if (at.empty()) return std::string(text);
    return ReplaceAt(text, at, pattern.size(), replacement);
}

void ReplaceAllNoCaseIn(std::string& text, std::string_view pattern, std::string_view replacement) {
    if (pattern.empty()) return;
    const std::vector<size_t> at = Occurrences(text, pattern);
    if (at.empty()) return;
    text = ReplaceAt(text, at, pattern.size(), replacement);
}

}  // namespace silvar::catalog
