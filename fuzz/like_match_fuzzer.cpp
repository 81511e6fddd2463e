// libFuzzer harness of the catalog's LIKE: text::LikeMatch and
// text::LikeMatchUtf8 against a plain table-filling matcher written from
// their headers. An input is a pattern and a subject, split at the first
// zero byte. LikeMatch must agree with the reference on the bytes as
// Windows-1251; LikeMatchUtf8 must give no answer exactly when the subject is
// not UTF-8 and otherwise agree with the reference on its characters (one
// outside the code page matching only a wildcard). Any disagreement aborts.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/text.h"

namespace {

// One character of a subject: its folded Windows-1251 byte, or -1 for a
// character the code page has not.
using Keys = std::vector<int>;

// "%" any run, "_" one character, any other byte its folded self.
bool Reference(std::string_view pattern, const Keys& subject) {
    const size_t n = subject.size();
    std::vector<char> row(n + 1, 0), next(n + 1, 0);
    row[0] = 1;  // the empty pattern matches the empty subject
    for (char pc : pattern) {
        const auto c = static_cast<unsigned char>(pc);
        std::fill(next.begin(), next.end(), 0);
        if (c == '%') {
            char any = 0;
            for (size_t j = 0; j <= n; ++j) next[j] = any = static_cast<char>(any | row[j]);
        } else {
            const int want = silvar::text::FoldCase(c);
            for (size_t j = 0; j < n; ++j)
                if (row[j] && (c == '_' || subject[j] == want)) next[j + 1] = 1;
        }
        row.swap(next);
    }
    return row[n] != 0;
}

Keys BytesAsKeys(std::string_view s) {
    Keys keys;
    for (char c : s) keys.push_back(silvar::text::FoldCase(static_cast<unsigned char>(c)));
    return keys;
}

// The length of the well-formed UTF-8 sequence at s[i] (no overlong form,
// surrogate or code point past U+10FFFF), 0 when there is none.
size_t SequenceAt(std::string_view s, size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0, least = 0;
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) len = 2, cp = b & 0x1F, least = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) len = 3, cp = b & 0x0F, least = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) len = 4, cp = b & 0x07, least = 0x10000;
    else return 0;
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return 0;
    return len;
}

std::optional<Keys> Utf8AsKeys(std::string_view s) {
    Keys keys;
    for (size_t i = 0; i < s.size();) {
        const size_t len = SequenceAt(s, i);
        if (len == 0) return std::nullopt;
        int key = -1;
        try {
            const std::string byte = silvar::text::Utf8ToCp1251(s.substr(i, len));
            if (byte.size() == 1) key = silvar::text::FoldCase(static_cast<unsigned char>(byte[0]));
        } catch (const silvar::TextError&) {
        }
        keys.push_back(key);
        i += len;
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    if (zero == std::string_view::npos) return 0;
    // The reference fills a table of pattern by subject: both kept short.
    const std::string_view pattern = input.substr(0, std::min<size_t>(zero, 256));
    const std::string_view subject = input.substr(zero + 1, 4096);

    if (silvar::text::LikeMatch(pattern, subject) != Reference(pattern, BytesAsKeys(subject)))
        std::abort();
    const std::optional<bool> utf8 = silvar::text::LikeMatchUtf8(pattern, subject);
    const std::optional<Keys> keys = Utf8AsKeys(subject);
    if (utf8.has_value() != keys.has_value()) std::abort();
    if (keys && *utf8 != Reference(pattern, *keys)) std::abort();
    return 0;
}
