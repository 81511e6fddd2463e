#include "platform/text.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/errors.h"

namespace silvar::text {
namespace {

// Decodes one UTF-8 sequence at s[i]; returns false on a malformed sequence.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp) {
    auto b = static_cast<unsigned char>(s[i]);
    int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c >> 6) != 2) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms ("\xC0\xAF" for "/"), surrogates and code points past
    // U+10FFFF are not UTF-8: an overlong slash must never pass as a slash.
    static constexpr char32_t kMinOf[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinOf[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += len;
    return true;
}

// Whether the whole text is UTF-8 as DecodeUtf8 takes it (no overlong form,
// surrogate or code point past U+10FFFF); eight ASCII bytes at a time, and
// no code points made, for the matcher's check of every subject.
bool IsUtf8Text(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    auto tail = [&](size_t k) { return (p[i + k] & 0xC0) == 0x80; };
    while (i < n) {
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
        } else if (b < 0xC2) {
            return false;  // a continuation byte, or an overlong two-byte form
        } else if (b < 0xE0) {
            if (i + 1 >= n || !tail(1)) return false;
            i += 2;
        } else if (b < 0xF0) {
            if (i + 2 >= n || !tail(1) || !tail(2)) return false;
            if ((b == 0xE0 && p[i + 1] < 0xA0) || (b == 0xED && p[i + 1] >= 0xA0)) return false;
            i += 3;
        } else if (b < 0xF5) {
            if (i + 3 >= n || !tail(1) || !tail(2) || !tail(3)) return false;
            if ((b == 0xF0 && p[i + 1] < 0x90) || (b == 0xF4 && p[i + 1] >= 0x90)) return false;
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}


// The code page as derived once from iconv: byte -> code point, and the
// folding tables from the C library's Unicode case mapping.
struct CodePage {
    std::array<char32_t, 256> toUnicode{};
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};

    // Reverse lookup: code point -> byte. The code page's highest code point is
    // U+2122, so a direct table covers it.
    static constexpr char32_t kReverseSize = 0x2200;
    std::array<short, kReverseSize> fromUnicode{};

    int ByteOf(char32_t cp) const { return cp < kReverseSize ? fromUnicode[cp] : -1; }

    CodePage() {
        iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1251");
        if (cd == reinterpret_cast<iconv_t>(-1)) throw TextError("iconv: Windows-1251 is not available");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b);
            char out[8];
            char* ip = &in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 4) {
                // The code page's one undefined byte (0x98) stands for the C1
                // control of the same number, as Windows maps it, so every
                // byte survives the trip through UTF-8.
                toUnicode[b] = static_cast<char32_t>(b);
            } else {
                auto* u = reinterpret_cast<unsigned char*>(out);
                toUnicode[b] = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<char32_t>(u[3]) << 24);
            }
        }
        iconv_close(cd);
        fromUnicode.fill(-1);
        for (int b = 255; b >= 0; --b)
            if (toUnicode[b] < kReverseSize) fromUnicode[toUnicode[b]] = static_cast<short>(b);
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        for (int b = 0; b < 256; ++b) {
            lower[b] = upper[b] = static_cast<unsigned char>(b);
            auto cp = static_cast<wint_t>(toUnicode[b]);
            wint_t lo = loc ? towlower_l(cp, loc) : (b < 0x80 ? towlower(cp) : cp);
            wint_t up = loc ? towupper_l(cp, loc) : (b < 0x80 ? towupper(cp) : cp);
            int lb = ByteOf(static_cast<char32_t>(lo));
            int ub = ByteOf(static_cast<char32_t>(up));
            if (lb >= 0) lower[b] = static_cast<unsigned char>(lb);
            if (ub >= 0) upper[b] = static_cast<unsigned char>(ub);
        }
        if (loc) freelocale(loc);
    }
};

const CodePage& Page() {
    static const CodePage page;
    return page;
}

}  // namespace

void EncodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    const auto& page = Page();
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (unsigned char b : cp1251) {
        if (b < 0x80)
            out += static_cast<char>(b);
        else
            EncodeUtf8(page.toUnicode[b], out);
    }
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8) {
    const auto& page = Page();
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        size_t start = i;
        char32_t cp = 0;
        if (!DecodeUtf8(utf8, i, cp)) throw TextError("Текст не в кодировке UTF-8");
        int b = cp == 0xFFFD ? -1 : page.ByteOf(cp);
        if (b < 0)
            throw TextError("Символ «" + std::string(utf8.substr(start, i - start)) +
                            "» нельзя сохранить в кодировке Windows-1251");
        out += static_cast<char>(b);
    }
    return out;
}

namespace {
// UTF-8 to Windows-1251; a character the code page lacks, and each byte that
// starts no valid sequence (as U+FFFD), goes to missing(cp, out).
template <class Missing>
std::string Utf8ToCp1251Each(std::string_view utf8, Missing missing) {
    const auto& page = Page();
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        char32_t cp = 0;
        const size_t start = i;
        if (!DecodeUtf8(utf8, i, cp)) {
            i = start + 1;
            cp = 0xFFFD;
        }
        const int b = cp == 0xFFFD ? -1 : page.ByteOf(cp);
        if (b >= 0)
            out += static_cast<char>(b);
        else
            missing(cp, out);
    }
    return out;
}
}  // namespace

std::string Utf8ToCp1251Replacing(std::string_view utf8, char replacement) {
    return Utf8ToCp1251Each(utf8, [replacement](char32_t, std::string& out) { out += replacement; });
}

std::string Utf8ToCp1251Referencing(std::string_view utf8) {
    return Utf8ToCp1251Each(utf8, [](char32_t cp, std::string& out) {
        out += "&#" + std::to_string(static_cast<uint32_t>(cp)) + ";";
    });
}

std::string Cp1251ReferencesToUtf8(std::string_view cp1251) {
    if (cp1251.find("&#") == std::string_view::npos) return Cp1251ToUtf8(cp1251);
    std::string out;
    size_t i = 0;
    while (i < cp1251.size()) {
        const size_t at = cp1251.find("&#", i);
        if (at == std::string_view::npos) break;
        out += Cp1251ToUtf8(cp1251.substr(i, at - i));
        size_t end = at + 2;
        char32_t cp = 0;
        while (end < cp1251.size() && end - at < 10 && cp1251[end] >= '0' && cp1251[end] <= '9')
            cp = cp * 10 + static_cast<char32_t>(cp1251[end++] - '0');
        const bool plain = end > at + 2 && end < cp1251.size() && cp1251[end] == ';' &&
                           cp1251[at + 2] != '0';
        if (plain && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF) && Page().ByteOf(cp) < 0) {
            EncodeUtf8(cp, out);
            i = end + 1;
        } else {
            out += "&#";
            i = at + 2;
        }
    }
    out += Cp1251ToUtf8(cp1251.substr(i));
    return out;
}

bool IsUtf8(std::string_view s) { return IsUtf8Text(s); }

std::string MendUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        char32_t cp = 0;
        if (DecodeUtf8(s, i, cp)) {
            out.append(s.substr(start, i - start));
        } else {
            i = start + 1;
            out += "\xEF\xBF\xBD";
        }
    }
    return out;
}

bool FitsCp1251(std::string_view utf8) {
    try {
        Utf8ToCp1251(utf8);
        return true;
    } catch (const TextError&) {
        return false;
    }
}

unsigned char FoldCase(unsigned char c) { return Page().lower[c]; }
unsigned char UpperCase(unsigned char c) { return Page().upper[c]; }

bool LikeMatch(std::string_view pattern, std::string_view subject) {
    const auto& lower = Page().lower;
    auto same = [&](char a, char b) {
        return lower[static_cast<unsigned char>(a)] == lower[static_cast<unsigned char>(b)];
    };
    // Greedy with one back-track point: on a mismatch the last "%" takes one
    // more character. Linear for the patterns of a search, never exponential.
    size_t p = 0, s = 0;
    size_t star = std::string_view::npos, mark = 0;
    while (s < subject.size()) {
        if (p < pattern.size() && pattern[p] == '%') {
            star = p++;
            mark = s;
        } else if (p < pattern.size() && (pattern[p] == '_' || same(pattern[p], subject[s]))) {
#ifdef SILVAR_PLANTED_BUG_LIKE_UNDERSCORE
            // The fuzzing canary's build only: "_" takes a second byte after
            // a "я", which its harness must catch.
            if (pattern[p] == '_' && subject[s] == '\xFF' && s + 1 < subject.size()) ++s;
#endif
            ++p;
            ++s;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            s = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

std::optional<bool> LikeMatchUtf8(std::string_view pattern, std::string_view utf8Subject) {
    const auto& page = Page();
    const auto& lower = page.lower;
    // The folded byte of the character at byte i (-1: none in the code page)
    // and its length; false on a malformed sequence.
    auto at = [&](size_t i, int& key, size_t& next) {
        const auto b = static_cast<unsigned char>(utf8Subject[i]);
        if (b < 0x80) {
            key = lower[b];
            next = i + 1;
            return true;
        }
        char32_t cp = 0;
        next = i;
        if (!DecodeUtf8(utf8Subject, next, cp)) return false;
        const int byte = page.ByteOf(cp);
        key = byte < 0 ? -1 : lower[static_cast<unsigned char>(byte)];
        return true;
    };
    // A subject that is not UTF-8 gets no answer wherever the fault stands,
    // also past the point where the match is decided.
    if (!IsUtf8(utf8Subject)) return std::nullopt;
    size_t p = 0, s = 0;
    size_t star = std::string_view::npos, mark = 0;
    // After a "%", the next pattern character, when it is plain ASCII, can
    // only match at one of its own bytes (ASCII bytes never stand inside a
    // longer UTF-8 sequence): move the mark there at once. False when it
    // occurs no more.
    auto skip = [&] {
        if (p >= pattern.size()) return true;
        const auto c = static_cast<unsigned char>(pattern[p]);
        if (c == '_' || c == '%' || c >= 0x80) return true;
        const unsigned char f = lower[c];
        const auto* d = reinterpret_cast<const unsigned char*>(utf8Subject.data());
        size_t j = mark;
        while (j < utf8Subject.size() && (d[j] >= 0x80 || lower[d[j]] != f)) ++j;
        if (j >= utf8Subject.size()) return false;
        s = mark = j;
        return true;
    };
    while (s < utf8Subject.size()) {
        int key = 0;
        size_t next = 0;
        if (p < pattern.size() && pattern[p] == '%') {
            star = p++;
            mark = s;
            if (!skip()) return false;
            continue;
        }
        if (!at(s, key, next)) return std::nullopt;
        if (p < pattern.size() &&
            (pattern[p] == '_' || key == lower[static_cast<unsigned char>(pattern[p])])) {
            ++p;
            s = next;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            if (!at(mark, key, next)) return std::nullopt;
            s = mark = next;
            if (!skip()) return false;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

}  // namespace silvar::text
