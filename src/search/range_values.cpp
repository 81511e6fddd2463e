#include "search/range_values.h"

#include <charconv>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/text.h"

namespace silvar::search {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text at i begins with word (Windows-1251), letter case ignored.
bool StartsWithNoCase(std::string_view text, size_t i, std::string_view word) {
    if (text.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (text::FoldCase(static_cast<unsigned char>(text[i + k])) !=
            text::FoldCase(static_cast<unsigned char>(word[k])))
            return false;
    return true;
}

size_t SkipBlanks(std::string_view s, size_t i) {
    while (i < s.size() && s[i] == ' ') ++i;
    return i;
}

// Digits, then optionally a comma or point and more digits, from i.
double ReadNumber(std::string_view s, size_t& i) {
    std::string digits;
    while (i < s.size() && IsDigit(s[i])) digits += s[i++];
    if (i + 1 < s.size() && (s[i] == ',' || s[i] == '.') && IsDigit(s[i + 1])) {
        digits += '.';
        ++i;
        while (i < s.size() && IsDigit(s[i])) digits += s[i++];
    }
    return std::strtod(digits.c_str(), nullptr);
}

bool IsLetter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return text::FoldCase(u) != text::UpperCase(u);
}

// The unit words, Windows-1251.
struct Units {
    std::string minutes = text::Utf8ToCp1251("мин");
    std::string hours = text::Utf8ToCp1251("ч");
    std::string kilobytes = text::Utf8ToCp1251("КБ");
    std::string gigabytes = text::Utf8ToCp1251("ГБ");
};
const Units& Unit() {
    static const Units units;
    return units;
}

}  // namespace

const std::vector<RangeParam>& RangeParams() {
    static const std::vector<RangeParam> rows = {
        {1, 0, "Год выпуска:"},    {2, 0, "SAR (Вт/кг):"},    {3, 0, "Цена ($):"},
        {4, 0, "Длина (мм):"},     {4, 1, "Ширина (мм):"},    {4, 2, "Толщина (мм):"},
        {5, 0, "Вес (г):"},        {11, 0, "Ёмкость (мАч):"}, {12, 0, "Ожидание (ч):"},
        {13, 0, "Разговор (ч):"},  {16, 0, "Экран, ширина:"}, {16, 1, "Экран, высота:"},
        {17, 0, "Цветов экрана:"}, {45, 0, "Память (МБ):"},
    };
    return rows;
}

std::vector<double> ValueNumbers(std::string_view value) {
    std::vector<double> out;
    bool lastWasHours = false;
    size_t i = 0;
    while (i < value.size()) {
        if (!IsDigit(value[i])) {
            // "&#215;" is a separator, not the number 215.
            if (value.compare(i, 6, "&#215;") == 0)
                i += 6;
            else
                ++i;
            continue;
        }
        const size_t start = i;
        double v = ReadNumber(value, i);
        // "65 536": a group of three digits after a blank belongs to the
        // number before it, when that was a whole number of up to three digits.
        bool whole = i - start <= 3;
        for (size_t k = start; k < i; ++k) whole = whole && IsDigit(value[k]);
        while (whole && i + 3 < value.size() && value[i] == ' ' && IsDigit(value[i + 1]) &&
               IsDigit(value[i + 2]) && IsDigit(value[i + 3]) &&
               (i + 4 >= value.size() || !IsDigit(value[i + 4])) &&
               (i + 4 >= value.size() || (value[i + 4] != ',' && value[i + 4] != '.'))) {
            v = v * 1000 + (value[i + 1] - '0') * 100 + (value[i + 2] - '0') * 10 +
                (value[i + 3] - '0');
            i += 4;
        }
        const size_t unit = SkipBlanks(value, i);
        if (StartsWithNoCase(value, unit, Unit().minutes) && lastWasHours && !out.empty()) {
            out.back() += v / 60.0;
            lastWasHours = false;
            i = unit;
            continue;
        }
        if (StartsWithNoCase(value, unit, Unit().kilobytes) || StartsWithNoCase(value, unit, "KB"))
            v /= 1024.0;
        else if (StartsWithNoCase(value, unit, Unit().gigabytes) ||
                 StartsWithNoCase(value, unit, "GB"))
            v *= 1024.0;
        lastWasHours = StartsWithNoCase(value, unit, Unit().hours) &&
                       (unit + 1 >= value.size() || !IsLetter(value[unit + 1]));
        out.push_back(v);
    }
    return out;
}

std::optional<double> RangeNumber(const RangeParam& row, std::string_view value) {
    const std::vector<double> numbers = ValueNumbers(value);
    if (static_cast<size_t>(row.part) >= numbers.size()) return std::nullopt;
    return numbers[static_cast<size_t>(row.part)];
}

std::optional<double> ParseBound(std::string_view typed, const std::string& fieldName) {
    while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t'))
        typed.remove_prefix(1);
    while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.remove_suffix(1);
    if (typed.empty()) return std::nullopt;
    std::string digits(typed);
    for (char& c : digits)
        if (c == ',') c = '.';
    double v = 0;
    const char* b = digits.data();
    const char* e = digits.data() + digits.size();
    if (*b == '+') ++b;
    const auto [ptr, ec] = std::from_chars(b, e, v);
    if (b == e || ec != std::errc() || ptr != e)
        throw Error("В поле «" + fieldName + "» не число: «" + text::Cp1251ToUtf8(typed) +
                    "». Введите число, например 100 или 0,5.");
    return v;
}

std::vector<RangeCriterion> RangeCriteria(const std::vector<std::string>& from,
                                          const std::vector<std::string>& to) {
    std::vector<RangeCriterion> out;
    const auto& rows = RangeParams();
    for (size_t k = 0; k < rows.size(); ++k) {
        std::string caption = rows[k].caption;
        if (!caption.empty() && caption.back() == ':') caption.pop_back();
        RangeCriterion c;
        c.row = static_cast<int>(k);
        if (k < from.size()) c.from = ParseBound(from[k], caption + " от");
        if (k < to.size()) c.to = ParseBound(to[k], caption + " до");
        if (c.from || c.to) out.push_back(c);
    }
    return out;
}

std::optional<std::string_view> MemoValue(std::string_view memo, int param) {
    size_t p = 0;
    while (p < memo.size()) {
        const size_t colon = memo.find(':', p);
        if (colon == std::string_view::npos) return std::nullopt;
        std::string_view id = memo.substr(p, colon - p);
        if (!id.empty() && id.front() == '+') id.remove_prefix(1);
        int number = 0;
        const auto [ptr, ec] = std::from_chars(id.data(), id.data() + id.size(), number);
        if (id.empty() || ec != std::errc() || ptr != id.data() + id.size()) return std::nullopt;
        const size_t bar = memo.find('|', colon + 1);
        if (bar == std::string_view::npos) return std::nullopt;
        if (number == param) return memo.substr(colon + 1, bar - colon - 1);
        p = bar + 1;
    }
    return std::nullopt;
}

bool MemoInRanges(std::string_view memo, const std::vector<RangeCriterion>& ranges) {
    const auto& rows = RangeParams();
    for (const RangeCriterion& r : ranges) {
        const RangeParam& row = rows[static_cast<size_t>(r.row)];
        const auto value = MemoValue(memo, row.param);
        if (!value) return false;
        const auto number = RangeNumber(row, *value);
        if (!number || !r.Contains(*number)) return false;
    }
    return true;
}

}  // namespace silvar::search
