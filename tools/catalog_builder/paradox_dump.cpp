#include "paradox_dump.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/text.h"
#include "platform/sha256.h"

namespace silvar::catalog_builder {
namespace {

constexpr int64_t kDayMs = 86'400'000;

std::string Escaped(const std::string& cp1251) {
    const std::string utf8 = text::Cp1251ToUtf8(cp1251);
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out;
}

std::string DateText(px::Date d) {
    const auto ymd = px::ToYearMonthDay(d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", ymd.year, ymd.month, ymd.day);
    return buf;
}

std::string TimeText(int64_t ms) {
    char buf[32];
    const int h = static_cast<int>(ms / 3'600'000), m = static_cast<int>(ms / 60'000 % 60),
              s = static_cast<int>(ms / 1000 % 60), rest = static_cast<int>(ms % 1000);
    if (rest)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, m, s, rest);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

std::string NumberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

struct CellText {
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return NumberText(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(const px::Text& t) const { return Escaped(t.bytes); }
    std::string operator()(px::Date d) const { return DateText(d); }
    std::string operator()(px::Time t) const {
        if (t.milliseconds < 0 || t.milliseconds >= kDayMs) return std::to_string(t.milliseconds);
        return TimeText(t.milliseconds);
    }
    std::string operator()(px::Timestamp t) const {
        const double ms = std::floor(t.milliseconds);
        // Outside the years a date field can hold: the number itself.
        if (!(ms >= 0 && ms < 1e17)) return NumberText(t.milliseconds);
        const auto total = static_cast<int64_t>(ms);
        const int64_t day = total / kDayMs;
        if (day > 0x7FFFFFFF) return NumberText(t.milliseconds);
        return DateText(px::Date{static_cast<int32_t>(day)}) + " " + TimeText(total % kDayMs);
    }
    std::string operator()(const px::Bytes& b) const {
        return std::to_string(b.bytes.size()) + " " + sha256::OfBytes(b.bytes);
    }
};

void Put(std::FILE* out, const std::string& s, const std::string& path) {
    if (std::fwrite(s.data(), 1, s.size(), out) != s.size())
        throw Error("Не удаётся вывести таблицу " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string DumpCell(const px::Cell& cell) {
    return cell ? std::visit(CellText{}, *cell) : std::string();
}

int64_t DumpTable(const std::string& dbPath, const std::string& mbPath, std::FILE* out) {
    px::Table table(dbPath, mbPath);
    std::string line;
    for (const auto& f : table.Fields()) {
        if (!line.empty()) line += '\t';
        line += Escaped(f.name);
    }
    Put(out, line + '\n', dbPath);
    table.ForEachRecord([&](int64_t, const px::Row& row) {
        line.clear();
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) line += '\t';
            line += DumpCell(row[i]);
        }
        line += '\n';
        Put(out, line, dbPath);
    });
    if (std::fflush(out) != 0)
        throw Error("Не удаётся вывести таблицу " + dbPath + ": " + std::strerror(errno));
    return table.RecordCount();
}

}  // namespace silvar::catalog_builder
