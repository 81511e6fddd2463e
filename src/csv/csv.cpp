#include "csv/csv.h"

namespace silvar::csv {

CsvError::CsvError(int line, const std::string& reason)
    : std::runtime_error("строка " + std::to_string(line) + ": " + reason), line_(line) {}

namespace {

// A byte that makes a field need quotes: comma, quote, CR, LF.
bool NeedsQuotes(std::string_view field) {
    for (char c : field)
        if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
    return false;
}

}  // namespace

void AppendField(std::string& out, std::string_view field, bool first) {
    if (!first) out += ',';
    if (!NeedsQuotes(field)) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendRecord(std::string& out, const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) AppendField(out, fields[i], i == 0);
    EndRecord(out);
}

Reader::Reader(std::string_view text) : text_(text) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
}

bool Reader::Next(std::vector<std::string>& fields) {
    fields.clear();
    // Wholly empty lines are no records.
    while (pos_ < text_.size() && (text_[pos_] == '\n' || text_[pos_] == '\r')) {
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    if (pos_ >= text_.size()) return false;
    recordLine_ = line_;
    std::string field;
    for (;;) {
        field.clear();
        if (pos_ < text_.size() && text_[pos_] == '"') {
            const int opened = line_;
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size())
                    throw CsvError(opened, "кавычка открыта и не закрыта до конца файла");
                const char c = text_[pos_++];
                if (c == '"') {
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        field += '"';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                if (c == '\n') ++line_;
                field += c;
            }
            if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' &&
                text_[pos_] != '\n')
                throw CsvError(line_, "после закрывающей кавычки поля стоит текст");
        } else {
            while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' &&
                   text_[pos_] != '\n') {
                if (text_[pos_] == '"')
                    throw CsvError(line_, "кавычка внутри поля, не взятого в кавычки");
                field += text_[pos_++];
            }
        }
        fields.push_back(field);
        if (pos_ >= text_.size()) return true;
        const char sep = text_[pos_++];
        if (sep == ',') continue;
        if (sep == '\r') {
            if (pos_ < text_.size() && text_[pos_] == '\n')
                ++pos_;
            else
                throw CsvError(line_, "возврат каретки без перевода строки вне кавычек");
        }
        ++line_;
        return true;
    }
}

std::vector<std::vector<std::string>> ReadAll(std::string_view text) {
    Reader reader(text);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    while (reader.Next(fields)) records.push_back(fields);
    return records;
}

}  // namespace silvar::csv
