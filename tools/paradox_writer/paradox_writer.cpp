#include "paradox_writer.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/file_io.h"
#include "platform/text.h"

namespace silvar::px {
namespace {

constexpr size_t kHeaderUnit = 0x800;
constexpr size_t kFieldInfo = 0x78;
constexpr size_t kTableName = 261;  // version 7
constexpr int kVersion = 0x0C;
constexpr size_t kChunk = 4096;
constexpr size_t kTail = 10;
constexpr size_t kSubThreshold = 2048;  // smaller blobs share a suballocated block
constexpr size_t kSubFirstData = 0x150;
constexpr int kSubEntries = 64;

void PutLe16(std::string& s, size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void PutLe32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Big-endian with the sign bit flipped.
void PutFlippedInt(char* p, int64_t v, size_t n) {
    uint64_t u = static_cast<uint64_t>(v);
    u ^= uint64_t{1} << (8 * n - 1);
    for (size_t i = 0; i < n; ++i) p[n - 1 - i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}
void PutFlippedDouble(char* p, double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    if (u & (uint64_t{1} << 63))
        u = ~u;
    else
        u |= uint64_t{1} << 63;
    for (int i = 0; i < 8; ++i) p[7 - i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

unsigned char TypeCode(char t) {
    switch (t) {
        case type::kAlpha: return 0x01;
        case type::kDate: return 0x02;
        case type::kShort: return 0x03;
        case type::kLong: return 0x04;
        case type::kMoney: return 0x05;
        case type::kNumber: return 0x06;
        case type::kLogical: return 0x09;
        case type::kMemo: return 0x0C;
        case type::kBlob: return 0x0D;
        case type::kFmtMemo: return 0x0E;
        case type::kOle: return 0x0F;
        case type::kGraphic: return 0x10;
        case type::kTime: return 0x14;
        case type::kTimestamp: return 0x15;
        case type::kAutoInc: return 0x16;
        case type::kBcd: return 0x17;
        case type::kBytes: return 0x18;
        default: return 0;
    }
}

bool IsBlob(char t) {
    return t == type::kMemo || t == type::kFmtMemo || t == type::kBlob || t == type::kOle ||
           t == type::kGraphic;
}

int FixedSize(char t) {
    switch (t) {
        case type::kShort: return 2;
        case type::kLong:
        case type::kAutoInc:
        case type::kDate:
        case type::kTime: return 4;
        case type::kNumber:
        case type::kMoney:
        case type::kTimestamp: return 8;
        case type::kLogical: return 1;
        default: return 0;
    }
}

// Windows-1251 -> code page 866 for texts of a table that names 866.
class To866 {
public:
    To866() {
        iconv_t cd = iconv_open("CP866", "WINDOWS-1251");
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b), out[8];
            char* ip = &in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool ok = cd != reinterpret_cast<iconv_t>(-1) &&
                            iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                            ol == sizeof out - 1;
            map_[b] = ok ? out[0] : -1;
            ok_[b] = ok;
        }
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
    // False when a character has no byte in 866.
    bool Convert(std::string& s) const {
        for (auto& c : s) {
            const auto b = static_cast<unsigned char>(c);
            if (!ok_[b]) return false;
            c = map_[b];
        }
        return true;
    }

private:
    std::array<char, 256> map_{};
    std::array<bool, 256> ok_{};
};

class Writer {
public:
    Writer(const std::string& tableName, const std::vector<Field>& fields,
           const WriteOptions& options)
        : name_(tableName), fields_(fields), options_(options) {}

    TableBytes Write(const std::vector<Row>& rows) {
        CheckFields();
        const size_t blockSize = static_cast<size_t>(options_.blockSizeKb) * 1024;
        const size_t perBlock = (blockSize - 6) / recordSize_;
        if (perBlock == 0)
            Fail("запись длиной " + std::to_string(recordSize_) + " байт не умещается в блоке");
        StartMb();
        std::string header = Header(rows.size(), blockSize, perBlock);
        std::string data;
        const size_t blocks = (rows.size() + perBlock - 1) / perBlock;
        data.assign(blocks * blockSize, '\0');
        for (size_t b = 0; b < blocks; ++b) {
            const size_t first = b * perBlock;
            const size_t n = std::min(perBlock, rows.size() - first);
            std::string& d = data;
            const size_t at = b * blockSize;
            PutLe16(d, at, b + 1 < blocks ? static_cast<unsigned>(b + 2) : 0);
            PutLe16(d, at + 2, static_cast<unsigned>(b));
            PutLe16(d, at + 4, static_cast<unsigned>((n - 1) * recordSize_));
            for (size_t i = 0; i < n; ++i)
                PutRecord(rows[first + i], first + i, &d[at + 6 + i * recordSize_]);
        }
        return {header + data, mb_};
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw Error("Таблица " + name_ + ": " + what);
    }

    std::string FieldName(size_t f) const { return text::Cp1251ToUtf8(fields_[f].name); }

    void CheckFields() {
        if (fields_.empty() || fields_.size() > 255) Fail("число полей должно быть от 1 до 255");
        if (options_.blockSizeKb < 1 || options_.blockSizeKb > 4)
            Fail("размер блока должен быть от 1 до 4 КБ");
        if (options_.codePage != 1251 && options_.codePage != 866)
            Fail("кодовая страница должна быть 1251 или 866");
        recordSize_ = 0;
        for (size_t f = 0; f < fields_.size(); ++f) {
            const Field& field = fields_[f];
            const char t = field.type;
            if (!TypeCode(t)) Fail("поле " + FieldName(f) + " неизвестного типа");
            if (field.name.empty() || field.name.size() > 25 ||
                field.name.find('\0') != std::string::npos)
                Fail("имя поля " + std::to_string(f + 1) + " пусто или длиннее 25 знаков");
            bool ok = true;
            if (FixedSize(t)) ok = field.size == FixedSize(t);
            else if (t == type::kAlpha || t == type::kBytes) ok = field.size >= 1 && field.size <= 255;
            else if (t == type::kBcd) ok = field.size >= 0 && field.size <= 32;
            else if (IsBlob(t)) ok = field.size >= static_cast<int>(kTail) + (t == type::kMemo) &&
                                     field.size <= 250;
            if (!ok) Fail("поле " + FieldName(f) + " типа " + std::string(1, t) +
                          " не может иметь длину " + std::to_string(field.size));
            recordSize_ += static_cast<size_t>(RecordBytes(field));
            hasBlobs_ = hasBlobs_ || IsBlob(t);
        }
        if (recordSize_ > 0xFFFF) Fail("запись длиннее 65535 байт");
    }

    std::string Text866(std::string s, size_t f) const {
        if (options_.codePage == 866 && !to866_.Convert(s))
            Fail("в значении поля " + FieldName(f) + " есть знак, которого нет в кодовой странице 866");
        return s;
    }

    std::string Header(size_t rowCount, size_t blockSize, size_t perBlock) {
        std::string names;
        for (size_t f = 0; f < fields_.size(); ++f) names += Text866(fields_[f].name, f) + '\0';
        const size_t n = fields_.size();
        const size_t namesAt = kFieldInfo + 2 * n + 4 + 4 * n + kTableName;
        const size_t numbersAt = namesAt + names.size();
        const std::string sortOrder = std::string("ascii") + '\0';
        const size_t used = numbersAt + 2 * n + sortOrder.size();
        const size_t headerSize = (used + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit;
        if (headerSize > 0xFFFF) Fail("заголовок таблицы длиннее 65535 байт");
        std::string h(headerSize, '\0');
        const size_t blocks = (rowCount + perBlock - 1) / perBlock;
        if (blocks > 0xFFFF) Fail("слишком много записей для блоков этого размера");
        PutLe16(h, 0x00, static_cast<unsigned>(recordSize_));
        PutLe16(h, 0x02, static_cast<unsigned>(headerSize));
        h[0x04] = 2;  // unkeyed table
        h[0x05] = static_cast<char>(blockSize / 1024);
        PutLe32(h, 0x06, static_cast<uint32_t>(rowCount));
        PutLe16(h, 0x0A, static_cast<unsigned>(blocks));
        PutLe16(h, 0x0C, static_cast<unsigned>(blocks));
        PutLe16(h, 0x0E, blocks ? 1 : 0);
        PutLe16(h, 0x10, static_cast<unsigned>(blocks));
        PutLe16(h, 0x21, static_cast<unsigned>(n));
        PutLe32(h, 0x25, 0xFF00FF00u);  // the place of the old encryption code
        h[0x39] = static_cast<char>(kVersion);
        PutLe16(h, 0x3A, static_cast<unsigned>(blocks));
        PutLe32(h, 0x49, static_cast<uint32_t>(nextAutoInc_));
        PutLe16(h, 0x58, 0x0100 | kVersion);
        PutLe16(h, 0x5A, 0x0100 | kVersion);
        PutLe16(h, 0x64, static_cast<unsigned>(n + 1));
        PutLe16(h, 0x6A, static_cast<unsigned>(options_.codePage));
        for (size_t f = 0; f < n; ++f) {
            h[kFieldInfo + 2 * f] = static_cast<char>(TypeCode(fields_[f].type));
            h[kFieldInfo + 2 * f + 1] = static_cast<char>(fields_[f].size);
        }
        const size_t tableNameAt = namesAt - kTableName;
        std::string base = name_.substr(name_.rfind('/') + 1);
        base = base.substr(0, kTableName - 1);
        h.replace(tableNameAt, base.size(), base);
        h.replace(namesAt, names.size(), names);
        for (size_t f = 0; f < n; ++f) PutLe16(h, numbersAt + 2 * f, static_cast<unsigned>(f + 1));
        h.replace(numbersAt + 2 * n, sortOrder.size(), sortOrder);
        return h;
    }

    void StartMb() {
        mb_.assign(kChunk, '\0');
        mb_[0] = 0;
        PutLe16(mb_, 1, 1);
        PutLe16(mb_, 3, 1);
        PutLe16(mb_, 0x0B, kChunk);
        PutLe16(mb_, 0x0D, kChunk);
        mb_[0x10] = 0x10;
        PutLe16(mb_, 0x11, kSubEntries);
        PutLe16(mb_, 0x13, kSubThreshold);
        subBlock_ = 0;
    }

    // Puts the blob into the .mb file; returns the record's offset-and-index word.
    uint32_t PutBlob(const std::string& bytes, size_t f, size_t row) {
        if (bytes.size() >= kSubThreshold || bytes.size() > kChunk - kSubFirstData) {
            const size_t chunks = (bytes.size() + 9 + kChunk - 1) / kChunk;
            if (chunks > 0xFFFF || mb_.size() + chunks * kChunk > 0xFFFFFF00u)
                Fail("запись " + std::to_string(row + 1) + ", поле " + FieldName(f) +
                     ": значение слишком велико для файла BLOB-данных");
            const size_t at = mb_.size();
            mb_.append(chunks * kChunk, '\0');
            mb_[at] = 2;
            PutLe16(mb_, at + 1, static_cast<unsigned>(chunks));
            PutLe32(mb_, at + 3, static_cast<uint32_t>(bytes.size()));
            PutLe16(mb_, at + 7, 1);
            mb_.replace(at + 9, bytes.size(), bytes);
            return static_cast<uint32_t>(at) | 0xFF;
        }
        const size_t paragraphs = (bytes.size() + 15) / 16;
        if (subBlock_ == 0 || subEntry_ < 0 || subFree_ + paragraphs * 16 > kChunk) {
            if (mb_.size() + kChunk > 0xFFFFFF00u)
                Fail("запись " + std::to_string(row + 1) + ", поле " + FieldName(f) +
                     ": файл BLOB-данных слишком велик");
            subBlock_ = mb_.size();
            mb_.append(kChunk, '\0');
            mb_[subBlock_] = 3;
            PutLe16(mb_, subBlock_ + 1, 1);
            subEntry_ = kSubEntries - 1;  // entries are taken from the last one down
            subFree_ = kSubFirstData;
        }
        const size_t entry = subBlock_ + 12 + 5 * static_cast<size_t>(subEntry_);
        mb_[entry] = static_cast<char>(subFree_ / 16);
        mb_[entry + 1] = static_cast<char>(paragraphs);
        PutLe16(mb_, entry + 2, 1);
        mb_[entry + 4] = static_cast<char>(bytes.size() - (paragraphs - 1) * 16);
        mb_.replace(subBlock_ + subFree_, bytes.size(), bytes);
        subFree_ += paragraphs * 16;
        return static_cast<uint32_t>(subBlock_) | static_cast<uint32_t>(subEntry_--);
    }

    void PutRecord(const Row& row, size_t r, char* rec) {
        if (row.size() != fields_.size())
            Fail("в строке " + std::to_string(r + 1) + " значений " + std::to_string(row.size()) +
                 ", а полей " + std::to_string(fields_.size()));
        char* p = rec;
        for (size_t f = 0; f < fields_.size(); ++f) {
            const Field& field = fields_[f];
            const size_t n = static_cast<size_t>(RecordBytes(field));
            if (row[f]) PutValue(*row[f], field, f, r, p);
            p += n;
        }
    }

    template <class T>
    const T& As(const Value& v, size_t f, size_t r) const {
        if (const T* x = std::get_if<T>(&v)) return *x;
        Fail("запись " + std::to_string(r + 1) + ", поле " + FieldName(f) +
             ": значение не того типа, что поле " + std::string(1, fields_[f].type));
    }

    void PutValue(const Value& v, const Field& field, size_t f, size_t r, char* p) {
        const std::string where = "запись " + std::to_string(r + 1) + ", поле " + FieldName(f) + ": ";
        switch (field.type) {
            case type::kAlpha: {
                const std::string s = Text866(As<Text>(v, f, r).bytes, f);
                if (s.size() > static_cast<size_t>(field.size))
                    Fail(where + "текст длиннее " + std::to_string(field.size) + " знаков");
                if (s.find('\0') != std::string::npos) Fail(where + "в тексте нулевой байт");
                std::copy(s.begin(), s.end(), p);
                return;
            }
            case type::kShort:
            case type::kLong:
            case type::kAutoInc: {
                const int64_t x = As<int64_t>(v, f, r);
                const int64_t limit = field.type == type::kShort ? 32767 : 2147483647;
                if (x < -limit || x > limit) Fail(where + "число вне допустимых пределов");
                PutFlippedInt(p, x, static_cast<size_t>(field.size));
                if (field.type == type::kAutoInc && x >= nextAutoInc_) nextAutoInc_ = x + 1;
                return;
            }
            case type::kNumber:
            case type::kMoney: PutFlippedDouble(p, As<double>(v, f, r)); return;
            case type::kTimestamp: PutFlippedDouble(p, As<Timestamp>(v, f, r).milliseconds); return;
            case type::kDate: PutFlippedInt(p, As<Date>(v, f, r).day, 4); return;
            case type::kTime: PutFlippedInt(p, As<Time>(v, f, r).milliseconds, 4); return;
            case type::kLogical: *p = static_cast<char>(As<bool>(v, f, r) ? 0x81 : 0x80); return;
            case type::kBytes:
            case type::kBcd: {
                const std::string& s = As<Bytes>(v, f, r).bytes;
                const size_t n = static_cast<size_t>(RecordBytes(field));
                if (s.size() > n) Fail(where + "больше " + std::to_string(n) + " байт");
                std::memcpy(p, s.data(), s.size());
                return;
            }
            default: break;
        }
        // A blob: its leader holds the first bytes; the whole value goes to
        // the .mb file unless the leader holds all of it.
        std::string bytes = field.type == type::kMemo ? Text866(As<Text>(v, f, r).bytes, f)
                                                      : As<Bytes>(v, f, r).bytes;
        if (bytes.empty()) return;  // an empty blob is blank
        const size_t leader = static_cast<size_t>(field.size) - kTail;
        std::memcpy(p, bytes.data(), std::min(leader, bytes.size()));
        uint32_t where32 = 0;
        if (bytes.size() > leader) where32 = PutBlob(bytes, f, r);
        std::string tail(kTail, '\0');
        PutLe32(tail, 0, where32);
        PutLe32(tail, 4, static_cast<uint32_t>(bytes.size()));
        PutLe16(tail, 8, where32 ? 1 : 0);
        std::memcpy(p + leader, tail.data(), kTail);
    }

    std::string name_;
    std::vector<Field> fields_;
    WriteOptions options_;
    To866 to866_;
    size_t recordSize_ = 0;
    bool hasBlobs_ = false;
    int64_t nextAutoInc_ = 1;
    std::string mb_;
    size_t subBlock_ = 0;
    int subEntry_ = -1;
    size_t subFree_ = 0;

public:
    bool NeedsMb() const { return mb_.size() > kChunk; }
    bool HasBlobs() const { return hasBlobs_; }
};

}  // namespace

TableBytes TableFileBytes(const std::string& tableName, const std::vector<Field>& fields,
                          const std::vector<Row>& rows, const WriteOptions& options) {
    Writer w(tableName, fields, options);
    return w.Write(rows);
}

void WriteTable(const std::string& dbPath, const std::string& mbPath,
                const std::vector<Field>& fields, const std::vector<Row>& rows,
                const WriteOptions& options) {
    Writer w(dbPath, fields, options);
    TableBytes bytes = w.Write(rows);
    if (mbPath.empty()) {
        if (w.NeedsMb())
            throw Error("Таблица " + dbPath +
                        ": значения не умещаются в записи, а файл BLOB-данных (.mb) не указан");
    } else {
        file_io::WriteFileAtomically(mbPath, bytes.mb);
    }
    file_io::WriteFileAtomically(dbPath, bytes.db);
}

}  // namespace silvar::px
