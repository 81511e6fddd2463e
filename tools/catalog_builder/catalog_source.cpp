#include "catalog_source.h"

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <tuple>

#include "catalog/file_name_limit.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/text.h"

namespace silvar::catalog_source {
namespace {

constexpr size_t kMaxReported = 40;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Field slots of a block: 0 FIRM, 1 MODEL, 2 LOOK, 3 + n parameter n.
constexpr int kFirmSlot = 0, kModelSlot = 1, kLookSlot = 2, kFirstParamSlot = 3;
constexpr int kSlotCount = kFirstParamSlot + catalog::kParamCount;

const std::map<std::string, int, std::less<>>& SlotsByKey() {
    static const auto slots = [] {
        std::map<std::string, int, std::less<>> m{
            {"FIRM", kFirmSlot}, {"MODEL", kModelSlot}, {"LOOK", kLookSlot}};
        for (const auto& p : catalog::Params()) m.emplace(p.key, kFirstParamSlot + p.id);
        return m;
    }();
    return slots;
}

std::string SlotKey(int slot) {
    if (slot == kFirmSlot) return "FIRM";
    if (slot == kModelSlot) return "MODEL";
    if (slot == kLookSlot) return "LOOK";
    return catalog::Param(slot - kFirstParamSlot).key;
}

bool ContainsNoCase(std::string_view s, std::string_view pattern) {
    for (size_t i = 0; i + pattern.size() <= s.size(); ++i) {
        size_t k = 0;
        while (k < pattern.size() && text::FoldCase(static_cast<unsigned char>(s[i + k])) ==
                                         text::FoldCase(static_cast<unsigned char>(pattern[k])))
            ++k;
        if (k == pattern.size()) return true;
    }
    return false;
}

bool ValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += len;
    }
    return true;
}

class Parser {
public:
    explicit Parser(std::string fileName) : file_(std::move(fileName)) {}

    std::vector<SourceModel> Run(std::string_view text) {
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        int lineNo = 0;
        size_t pos = 0;
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(pos, end - pos);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++lineNo;
            Line(line, lineNo);
            if (end == text.size()) break;
            pos = end + 1;
        }
        EndBlock();
        if (models_.empty() && errors_.empty()) Report(lineNo, "в источнике нет ни одной модели");
        if (!errors_.empty()) {
            std::string all;
            for (size_t i = 0; i < errors_.size() && i < kMaxReported; ++i)
                all += errors_[i] + "\n";
            if (errors_.size() > kMaxReported)
                all += "... и ещё ошибок: " + std::to_string(errors_.size() - kMaxReported) + "\n";
            throw SourceError(all);
        }
        return std::move(models_);
    }

private:
    struct Entry {
        std::string value;
        int line = 0;
    };

    void Report(int line, const std::string& message) {
        errors_.push_back(file_ + ":" + std::to_string(line) + ": " + message);
    }

    void Line(std::string_view line, int lineNo) {
        std::string_view t = Trim(line);
        if (t.empty()) return EndBlock();
        if (t.front() == '#') return;
        if (!ValidUtf8(t)) return Report(lineNo, "строка не в кодировке UTF-8");
        size_t colon = t.find(':');
        if (colon == std::string_view::npos)
            return Report(lineNo, "ожидается строка вида \"КЛЮЧ: значение\"");
        std::string key(Trim(t.substr(0, colon)));
        std::string value(Trim(t.substr(colon + 1)));
        auto it = SlotsByKey().find(key);
        if (it == SlotsByKey().end()) return Report(lineNo, "неизвестный ключ \"" + key + "\"");
        int slot = it->second;
        if (!inBlock_) {
            inBlock_ = true;
            blockLine_ = lineNo;
            entries_.assign(kSlotCount, std::nullopt);
        }
        if (entries_[slot])
            return Report(lineNo, "ключ " + key + " повторяется (уже задан в строке " +
                                      std::to_string(entries_[slot]->line) + ")");
        if (slot != kLookSlot) CheckValue(key, value, lineNo);
        entries_[slot] = Entry{value, lineNo};
    }

    void CheckValue(const std::string& key, const std::string& value, int lineNo) {
        std::string cp1251;
        try {
            cp1251 = text::Utf8ToCp1251(value);
        } catch (const TextError& e) {
            return Report(lineNo, key + ": значение не записать в Windows-1251: " + e.what());
        }
        if (value.find(':') != std::string::npos)
            return Report(
                lineNo, key + ": в значении недопустим знак \":\" (разделитель записи параметров)");
        if (value.find('|') != std::string::npos)
            return Report(
                lineNo, key + ": в значении недопустим знак \"|\" (разделитель записи параметров)");
        for (unsigned char c : cp1251)
            if (c < 0x20 || c == 0x7F)
                return Report(lineNo, key + ": в значении управляющий символ");
        if (ContainsNoCase(cp1251, " x "))
            return Report(
                lineNo,
                key + ": \" x \" в значении поиск принимает за знак умножения; пишите &#215;");
        if ((key == "FIRM" || key == "MODEL") && cp1251.size() > catalog::kAlphaWidth)
            return Report(lineNo,
                          key + ": длиннее " + std::to_string(catalog::kAlphaWidth) + " символов");
    }

    void EndBlock() {
        if (!inBlock_) return;
        inBlock_ = false;
        std::vector<std::string> missing;
        for (int slot = 0; slot < kSlotCount; ++slot)
            if (slot != kLookSlot && !entries_[slot]) missing.push_back(SlotKey(slot));
        if (!missing.empty()) {
            std::string list;
            for (const auto& k : missing) list += (list.empty() ? "" : ", ") + k;
            return Report(blockLine_, "в описании модели нет ключей: " + list);
        }
        SourceModel m;
        m.line = blockLine_;
        m.firm = entries_[kFirmSlot]->value;
        m.model = entries_[kModelSlot]->value;
        if (entries_[kLookSlot]) m.look = entries_[kLookSlot]->value;
        for (int n = 0; n < catalog::kParamCount; ++n) {
            m.params.push_back(entries_[kFirstParamSlot + n]->value);
            m.paramLines.push_back(entries_[kFirstParamSlot + n]->line);
        }
        const int firmLine = entries_[kFirmSlot]->line, modelLine = entries_[kModelSlot]->line;
        if (m.firm.empty()) return Report(firmLine, "FIRM: пустое имя фирмы");
        if (m.model.empty()) return Report(modelLine, "MODEL: пустое имя модели");
        if (text::FitsCp1251(m.model) && !catalog::IsPlainFileName(text::Utf8ToCp1251(m.model)))
            return Report(modelLine,
                          "MODEL: имя модели не годится как имя файла фотографии "
                          "(\"/\", \"\\\", \".\", \"..\" или управляющие символы)");
        for (const auto& [name, line, field] :
             {std::tuple{&m.firm, firmLine, "FIRM"}, std::tuple{&m.model, modelLine, "MODEL"}})
            if (text::FitsCp1251(*name) &&
                !catalog::FileSystemCanHoldName(text::Utf8ToCp1251(*name)))
                return Report(line, std::string(field) + ": имя длиннее " +
                                        std::to_string(catalog::kLongestNamePartBytes) +
                                        " байт в UTF-8 и не годится как имя файла");
        std::string id = m.firm + '\n' + m.model;
        auto [seen, fresh] = seen_.emplace(id, m.line);
        if (!fresh)
            return Report(m.line, "модель " + m.firm + " " + m.model + " уже описана в строке " +
                                      std::to_string(seen->second));
        models_.push_back(std::move(m));
    }

    std::string file_;
    std::vector<std::string> errors_;
    std::vector<SourceModel> models_;
    std::map<std::string, int> seen_;
    bool inBlock_ = false;
    int blockLine_ = 0;
    std::vector<std::optional<Entry>> entries_;
};

}  // namespace

std::vector<SourceModel> ParseCatalogSource(std::string_view text, const std::string& fileName) {
    return Parser(fileName).Run(text);
}

std::vector<SourceModel> ReadCatalogSource(const std::string& path) {
    std::string text, error;
    if (!file_io::TryReadWholeFile(path, text, error)) throw SourceError(error);
    return ParseCatalogSource(text, path);
}

std::string PhotoFileName(const SourceModel& m) { return m.firm + " " + m.model + ".gif"; }

const std::string& Value(const SourceModel& m, std::string_view key) {
    for (const auto& p : catalog::Params())
        if (p.key == key) return m.params.at(p.id);
    throw std::out_of_range("unknown parameter key " + std::string(key));
}

}  // namespace silvar::catalog_source
