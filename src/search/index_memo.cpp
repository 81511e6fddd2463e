#include "search/index_memo.h"

#include <cstring>

#include "catalog/memo.h"
#include "catalog/phone_record.h"
#include "platform/text.h"
#include "search/search_index.h"

namespace silvar::search::detail {

namespace {

bool IsAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string ToCp1251(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return text::Utf8ToCp1251Replacing(utf8, kForeignCharacter);
}

bool FitsCp1251(std::string_view utf8) { return IsAscii(utf8) || text::FitsCp1251(utf8); }

std::string Folded(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
    return out;
}

void AppendCp1251(std::string& out, std::string_view utf8) {
    if (IsAscii(utf8))
        out.append(utf8);
    else
        out += text::Utf8ToCp1251Replacing(utf8, kForeignCharacter);
}

void AppendName(std::string& out, std::string_view utf8) {
    if (IsAscii(utf8))
        out.append(utf8);
    else
        out += text::Utf8ToCp1251Referencing(utf8);
}

std::string Name(std::string_view utf8) {
    std::string out;
    AppendName(out, utf8);
    return out;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// The bytes of a word equal to c, as their high bits; exact up to the first
// such byte (above it a borrow may set others), which is all that is read.
inline uint64_t BytesEqual(uint64_t word, unsigned char c) {
    const uint64_t x = word ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

}  // namespace

bool ParseRegular(std::string_view memo, Entry* out, int& count) {
    uint64_t seen[2] = {0, 0};
    count = 0;
    const size_t n = memo.size();
    const char* data = memo.data();
    size_t p = 0;
    while (p < n) {
        const size_t start = p;
        int id = 0;
        while (p < n && p - start < 3 && data[p] >= '0' && data[p] <= '9')
            id = id * 10 + (data[p++] - '0');
        const size_t digits = p - start;
        if (digits == 0 || digits > 2 || p >= n || data[p] != ':') return false;
        if (digits == 2 && data[start] == '0') return false;
        if (id >= SearchIndex::kColumns) return false;
        if ((seen[id >> 6] >> (id & 63)) & 1u) return false;
        seen[id >> 6] |= uint64_t{1} << (id & 63);
        ++p;
        // The value runs to the next '|' and holds no ':'; eight bytes at a
        // time while the memo has them (values are short: a call per value
        // to a library search costs more than the bytes).
        const size_t from = p;
        uint64_t high = 0;
        for (;;) {
            if (p + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, data + p, sizeof word);
                const uint64_t stop = BytesEqual(word, '|') | BytesEqual(word, ':');
                if (!stop) {
                    high |= word & kHighs;
                    p += 8;
                    continue;
                }
                const int at = __builtin_ctzll(stop) >> 3;
                // The bytes before the stop, for the high bits.
                if (at) high |= word & kHighs & (~uint64_t{0} >> (64 - 8 * at));
                p += static_cast<size_t>(at);
            } else {
                while (p < n && data[p] != '|' && data[p] != ':') high |= data[p++] & 0x80;
                if (p >= n) return false;  // no closing '|'
            }
            break;
        }
        if (data[p] == ':') return false;
        out[count++] = {id, memo.substr(from, p - from), high == 0};
        p = p + 1;
    }
    return true;
}

std::vector<int> ColumnsEndingWith(int n) {
    std::vector<int> out;
    const std::string digits = std::to_string(n);
    for (int c = 0; c < SearchIndex::kColumns; ++c) {
        const std::string s = std::to_string(c);
        if (s.size() >= digits.size() &&
            s.compare(s.size() - digits.size(), digits.size(), digits) == 0)
            out.push_back(c);
    }
    return out;
}

ExtraValues::ExtraValues()
    : cp1251(SearchIndex::kColumns), utf8(SearchIndex::kColumns), seen_(SearchIndex::kColumns) {}

void ExtraValues::Add(std::string_view cp1251Memo, std::string_view foreignMemo, int paramCount) {
    const bool foreign = !foreignMemo.empty();
    const auto decoded = catalog::ReadParamsMemo(foreign ? foreignMemo : cp1251Memo, paramCount);
    if (!decoded) return;
    for (const auto& entry : *decoded) {
        if (entry.Id < 0 || entry.Id >= SearchIndex::kColumns || entry.Value.empty()) continue;
        const auto id = static_cast<size_t>(entry.Id);
        if (!foreign)
            Take(id, entry.Value, false);
        else if (FitsCp1251(entry.Value))
            Take(id, ToCp1251(entry.Value), false);
        else
            Take(id, entry.Value, true);
    }
}

void ExtraValues::Take(size_t column, std::string value, bool foreign) {
    // A UTF-8 text outside the code page never equals a Windows-1251 one
    // that the code page holds, so one set serves both (marked apart).
    if (!seen_[column].insert((foreign ? "u" : "w") + value).second) return;
    (foreign ? utf8 : cp1251)[column].push_back(std::move(value));
}

const std::vector<std::string>& ScanFields() {
    static const std::vector<std::string> fields = {
        std::string(catalog::kFirm), std::string(catalog::kModel), std::string(catalog::kParams)};
    return fields;
}

}  // namespace silvar::search::detail
