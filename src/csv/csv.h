#pragma once
// Comma-separated values after RFC 4180: fields separated by ",", records
// ended by CRLF, a field that holds a comma, a quote or a line break written
// in quotes with each quote doubled. The reader also takes LF alone as a
// record's end and a UTF-8 byte order mark at the start, as other programs
// write them; it skips lines that are wholly empty.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace silvar::csv {

// A text that is not CSV: what() says which line and why (UTF-8).
class CsvError : public std::runtime_error {
public:
    CsvError(int line, const std::string& reason);
    int Line() const { return line_; }

private:
    int line_;
};

// Appends one field, quoted only when it must be; first: no comma before it.
void AppendField(std::string& out, std::string_view field, bool first);
// Ends a record (CRLF).
inline void EndRecord(std::string& out) { out += "\r\n"; }
// A whole record: the fields and CRLF.
void AppendRecord(std::string& out, const std::vector<std::string>& fields);

class Reader {
public:
    explicit Reader(std::string_view text);
    // The next record's fields; false at the end. Throws CsvError for a quote
    // left open, a quote inside an unquoted field, or text after a closing quote.
    bool Next(std::vector<std::string>& fields);
    // The line the last record returned by Next started on (1-based).
    int RecordLine() const { return recordLine_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    int recordLine_ = 0;
};

// Every record of a text (see Reader).
std::vector<std::vector<std::string>> ReadAll(std::string_view text);

}  // namespace silvar::csv
