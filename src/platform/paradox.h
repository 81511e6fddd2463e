#pragma once
// Paradox tables: a table file (.db) with its memo/BLOB file (.mb), read by
// our own code from the published descriptions of the format. The update
// table and the tables of a legacy catalog come in this form.
//
// Texts (alpha fields, memos, field names) are given as the catalog holds
// them: Windows-1251 bytes. A table whose header names the DOS code page 866
// (or another one iconv knows) is converted; a character that Windows-1251
// has no byte for becomes "?".
//
// Every failure is a px::Error whose text is Russian and names the file and
// what is wrong with it; a damaged or hostile file is refused in time and
// memory bounded by the file's size, never by what its header claims.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/errors.h"

namespace silvar::px {

class Error : public silvar::Error {
public:
    using silvar::Error::Error;
};

// Field type letters as Paradox shows them.
namespace type {
inline constexpr char kAlpha = 'A';      // fixed length text, 1..255
inline constexpr char kNumber = 'N';     // double
inline constexpr char kMoney = '$';      // double
inline constexpr char kShort = 'S';      // 16-bit integer
inline constexpr char kLong = 'I';       // 32-bit integer
inline constexpr char kAutoInc = '+';    // 32-bit integer
inline constexpr char kDate = 'D';       // day number
inline constexpr char kTime = 'T';       // milliseconds since midnight
inline constexpr char kTimestamp = '@';  // milliseconds since the start of day 0
inline constexpr char kLogical = 'L';
inline constexpr char kMemo = 'M';       // text in the .mb file (start kept in the record)
inline constexpr char kFmtMemo = 'F';    // formatted memo: bytes in the .mb file
inline constexpr char kBlob = 'B';       // binary
inline constexpr char kOle = 'O';
inline constexpr char kGraphic = 'G';
inline constexpr char kBytes = 'Y';      // fixed length bytes in the record
inline constexpr char kBcd = '#';        // packed decimal, 17 bytes (given as its raw bytes)
}  // namespace type

// A field as the header describes it. `size` is the bytes the field takes in
// a record; for M, F, B, O and G fields that is the leader (the part of the
// value kept in the record) plus the 10 bytes that locate the rest in the
// .mb file. For '#' it is the number of decimal places (a BCD field always
// takes 17 bytes).
struct Field {
    std::string name;  // Windows-1251
    char type = type::kAlpha;
    int size = 0;
    bool operator==(const Field&) const = default;
};

// Bytes in the record a field takes.
int RecordBytes(const Field& field);

// A date: day 1 is 1 January of the year 1 (proleptic Gregorian calendar).
struct Date {
    int32_t day = 0;
    bool operator==(const Date&) const = default;
};
struct YearMonthDay {
    int year = 0, month = 0, day = 0;
    bool operator==(const YearMonthDay&) const = default;
};
YearMonthDay ToYearMonthDay(Date d);
Date FromYearMonthDay(int year, int month, int day);

// Time of day in milliseconds since midnight.
struct Time {
    int32_t milliseconds = 0;
    bool operator==(const Time&) const = default;
};

// Date and time: milliseconds, Date::day * 86'400'000 plus the time of day.
struct Timestamp {
    double milliseconds = 0;
    bool operator==(const Timestamp&) const = default;
};

// Text (A, M fields): Windows-1251 bytes.
struct Text {
    std::string bytes;
    bool operator==(const Text&) const = default;
};

// Bytes (F, B, O, G, Y and # fields).
struct Bytes {
    std::string bytes;
    bool operator==(const Bytes&) const = default;
};

// S, I and + give int64_t; N and $ double; L bool.
using Value = std::variant<int64_t, double, bool, Text, Date, Time, Timestamp, Bytes>;

// A field's value in a record; nullopt for a blank field (not zero, not "").
using Cell = std::optional<Value>;
using Row = std::vector<Cell>;

// An open table, read only. The .db file is read into memory when opened and
// its whole block chain checked; blobs are read from the .mb file when a
// record is read.
class Table {
public:
    // Opens dbPath; mbPath may be empty when the table has no blob fields or
    // its blobs all fit in their leaders. Throws Error.
    explicit Table(const std::string& dbPath, const std::string& mbPath = {});
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;

    const std::string& DbPath() const;
    const std::vector<Field>& Fields() const;
    // Index of the field with this name (letter case ignored), or -1.
    int FieldIndex(std::string_view name) const;
    int64_t RecordCount() const;
    // The code page the header names (0 when it names none).
    int CodePage() const;
    // Block size of the data blocks in bytes (1024, 2048, 3072, 4096, ...).
    int BlockSize() const;

    // The record at 0-based position `index` in table order. Throws Error when
    // a value cannot be read (a blob outside the .mb file, ...); the message
    // names the file, the record number (1-based) and the field.
    Row Record(int64_t index) const;

    // Each record in table order. Besides what Record checks, the walk
    // refuses records whose blobs overlap in the .mb file (in a sound file
    // every value has bytes of its own), so a file cannot make it read more
    // than the .mb file's size in all.
    void ForEachRecord(const std::function<void(int64_t index, const Row& row)>& visit) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace silvar::px
