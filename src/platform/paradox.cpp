#include "platform/paradox.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/file_io.h"
#include "platform/text.h"

namespace silvar::px {
namespace {

// Layout of the table file (.db), little-endian control data.
constexpr size_t kRecordSizeAt = 0x00;
constexpr size_t kHeaderSizeAt = 0x02;
constexpr size_t kFileTypeAt = 0x04;
constexpr size_t kBlockSizeCodeAt = 0x05;
constexpr size_t kRecordCountAt = 0x06;
constexpr size_t kFirstBlockAt = 0x0E;
constexpr size_t kFieldCountAt = 0x21;
constexpr size_t kEncryption1At = 0x25;
constexpr size_t kVersionAt = 0x39;
constexpr size_t kEncryption2At = 0x5C;
constexpr size_t kCodePageAt = 0x6A;
constexpr size_t kFieldInfoV3 = 0x58;
constexpr size_t kFieldInfoV4 = 0x78;
constexpr int kVersion4 = 5;           // version codes 5 and up have the 4.x header part
constexpr int kVersion7 = 0x0C;        // version 7 tables have the longer table name
constexpr size_t kTableNameOld = 79;
constexpr size_t kTableNameV7 = 261;
constexpr size_t kBlockHeader = 6;

// Layout of the memo/BLOB file (.mb).
constexpr int64_t kMbChunk = 4096;
constexpr size_t kBlobTail = 10;        // offset, length and modification number after the leader
constexpr size_t kSingleBlobData = 9;   // type 2 block: type, chunks, length, mod number
constexpr size_t kSubPointers = 12;     // type 3 block: pointer array after a 12-byte header
constexpr int kSubEntries = 64;

uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool AllZero(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// A big-endian integer of n bytes with its sign bit flipped (how Paradox
// stores S, I, +, D and T so that the bytes sort as the numbers do).
int64_t FlippedInt(const unsigned char* p, size_t n) {
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    const uint64_t sign = uint64_t{1} << (8 * n - 1);
    v ^= sign;
    // Sign-extend from n bytes.
    if (v & sign) v |= ~((sign << 1) - 1);
    return static_cast<int64_t>(v);
}

// A big-endian double: a positive number has its sign bit set, a negative one
// is stored with every bit inverted.
double FlippedDouble(const unsigned char* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    if (v & (uint64_t{1} << 63))
        v &= ~(uint64_t{1} << 63);
    else
        v = ~v;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

bool IsBlobType(char t) {
    return t == type::kMemo || t == type::kFmtMemo || t == type::kBlob || t == type::kOle ||
           t == type::kGraphic;
}

char TypeLetter(unsigned char code) {
    switch (code) {
        case 0x01: return type::kAlpha;
        case 0x02: return type::kDate;
        case 0x03: return type::kShort;
        case 0x04: return type::kLong;
        case 0x05: return type::kMoney;
        case 0x06: return type::kNumber;
        case 0x09: return type::kLogical;
        case 0x0C: return type::kMemo;
        case 0x0D: return type::kBlob;
        case 0x0E: return type::kFmtMemo;
        case 0x0F: return type::kOle;
        case 0x10: return type::kGraphic;
        case 0x14: return type::kTime;
        case 0x15: return type::kTimestamp;
        case 0x16: return type::kAutoInc;
        case 0x17: return type::kBcd;
        case 0x18: return type::kBytes;
        default: return 0;
    }
}

// Whether a field of this type may have this size in the header.
bool SizeFits(char t, int size) {
    switch (t) {
        case type::kAlpha:
        case type::kBytes: return size >= 1 && size <= 255;
        case type::kShort: return size == 2;
        case type::kLong:
        case type::kAutoInc:
        case type::kDate:
        case type::kTime: return size == 4;
        case type::kNumber:
        case type::kMoney:
        case type::kTimestamp: return size == 8;
        case type::kLogical: return size == 1;
        case type::kBcd: return size >= 0 && size <= 32;
        default: return IsBlobType(t) && size >= static_cast<int>(kBlobTail) && size <= 255;
    }
}

// Byte -> Windows-1251 byte for a code page, derived from iconv; "?" where
// Windows-1251 has no character. Identity for 1251 itself and for a code page
// iconv does not know.
using ByteMap = std::array<unsigned char, 256>;

const ByteMap* MapFor(int codePage) {
    if (codePage == 0 || codePage == 1251) return nullptr;
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<ByteMap>> maps;
    std::lock_guard lock(mutex);
    auto it = maps.find(codePage);
    if (it != maps.end()) return it->second.get();
    std::unique_ptr<ByteMap> map;
    const std::string from = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("WINDOWS-1251", from.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        map = std::make_unique<ByteMap>();
        for (int b = 0; b < 256; ++b) {
            char in = static_cast<char>(b), out[8];
            char* ip = &in;
            char* op = out;
            size_t il = 1, ol = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                            ol == sizeof out - 1;
            (*map)[b] = ok ? static_cast<unsigned char>(out[0]) : static_cast<unsigned char>('?');
        }
        iconv_close(cd);
    }
    const ByteMap* result = map.get();
    maps.emplace(codePage, std::move(map));
    return result;
}

std::string Convert(const ByteMap* map, const unsigned char* p, size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    if (map)
        for (auto& c : s) c = static_cast<char>((*map)[static_cast<unsigned char>(c)]);
    return s;
}

std::string Utf8Name(const std::string& cp1251) { return text::Cp1251ToUtf8(cp1251); }

// Reads n bytes at offset; false when the file ends first.
bool ReadAt(int fd, int64_t offset, void* to, size_t n) {
    auto* out = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

}  // namespace

int RecordBytes(const Field& field) { return field.type == type::kBcd ? 17 : field.size; }

// Days from civil, after H. Hinnant's public-domain algorithm, shifted so
// that 1 January of the year 1 is day 1.
Date FromYearMonthDay(int year, int month, int day) {
    const int64_t y = static_cast<int64_t>(year) - (month <= 2);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t mp = (month + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const int64_t fromEpoch1970 = era * 146097 + doe - 719468;
    return Date{static_cast<int32_t>(fromEpoch1970 + 719163)};
}

YearMonthDay ToYearMonthDay(Date d) {
    const int64_t z = static_cast<int64_t>(d.day) - 719163 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int year = static_cast<int>(yoe + era * 400 + (month <= 2));
    return {year, month, day};
}

struct Table::Impl {
    std::string dbPath, mbPath;
    std::string db;  // the whole table file
    std::vector<Field> fields;
    std::vector<size_t> fieldOffsets;
    size_t recordSize = 0;
    size_t headerSize = 0;
    size_t blockSize = 0;
    int codePage = 0;
    int version = 0;
    const ByteMap* map = nullptr;

    struct Block {
        size_t offset;  // of the first record in db
        size_t count;
    };
    std::vector<Block> blocks;
    std::vector<int64_t> firstIndex;  // index of each block's first record
    int64_t count = 0;

    int mbFd = -1;
    int64_t mbSize = 0;

    ~Impl() {
        if (mbFd >= 0) ::close(mbFd);
    }

    [[noreturn]] void Fail(const std::string& what) const {
        throw Error("Таблица " + dbPath + ": " + what);
    }
    [[noreturn]] void FailMb(const std::string& what) const {
        throw Error("Файл BLOB-данных " + mbPath + " таблицы " + dbPath + ": " + what);
    }

    const unsigned char* At(size_t offset) const {
        return reinterpret_cast<const unsigned char*>(db.data()) + offset;
    }

    void ReadHeader();
    void ReadFieldNames(size_t infoStart);
    bool TryFieldNames(size_t start, std::vector<std::string>& names) const;
    void WalkBlocks(int64_t claimed);
    void OpenMb();
    // Bytes of the .mb file a walk over the records has read so far: blobs
    // never share bytes, so a walk that reads more than the file holds meets
    // references that overlap (a hostile file repeating one large blob).
    struct Budget {
        int64_t read = 0;
    };
    Cell Decode(const unsigned char* rec, size_t f, int64_t index, Budget* budget) const;
    Cell DecodeBlob(const unsigned char* p, size_t f, int64_t index, Budget* budget) const;
    Row DecodeRecord(const unsigned char* rec, int64_t index, Budget* budget) const;
};

void Table::Impl::ReadHeader() {
    if (db.size() < kFieldInfoV3)
        Fail("файл короче заголовка таблицы (" + std::to_string(db.size()) + " байт)");
    recordSize = Le16(At(kRecordSizeAt));
    headerSize = Le16(At(kHeaderSizeAt));
    const int fileType = *At(kFileTypeAt);
    const int sizeCode = *At(kBlockSizeCodeAt);
    const int64_t claimed = static_cast<int32_t>(Le32(At(kRecordCountAt)));
    version = *At(kVersionAt);
    const int fieldCount = static_cast<int16_t>(Le16(At(kFieldCountAt)));

    if (fileType != 0 && fileType != 2)
        Fail("это не файл данных таблицы Paradox (тип файла " + std::to_string(fileType) + ")");
    if (headerSize < kFieldInfoV3 || headerSize > db.size())
        Fail("длина заголовка " + std::to_string(headerSize) + " байт не умещается в файле длиной " +
             std::to_string(db.size()) + " байт (файл обрезан или повреждён)");
    if (sizeCode != 1 && sizeCode != 2 && sizeCode != 3 && sizeCode != 4 && sizeCode != 8 &&
        sizeCode != 16 && sizeCode != 32)
        Fail("неизвестный размер блоков данных (код " + std::to_string(sizeCode) + ")");
    blockSize = static_cast<size_t>(sizeCode) * 1024;
    if (fieldCount <= 0 || fieldCount > 255)
        Fail("неверное число полей в заголовке (" + std::to_string(fieldCount) + ")");
    if (recordSize == 0 || recordSize + kBlockHeader > blockSize)
        Fail("длина записи " + std::to_string(recordSize) + " байт не умещается в блоке размером " +
             std::to_string(blockSize) + " байт");
    if (claimed < 0) Fail("неверное число записей в заголовке (" + std::to_string(claimed) + ")");

    const bool v4 = version >= kVersion4;
    const size_t infoStart = v4 ? kFieldInfoV4 : kFieldInfoV3;
    if (v4 && headerSize < kFieldInfoV4) Fail("заголовок короче, чем требует версия таблицы");
    const uint32_t encryption = v4 ? Le32(At(kEncryption2At)) : Le32(At(kEncryption1At));
    if (encryption != 0) Fail("таблица зашифрована паролем; такие таблицы не читаются");
    codePage = v4 ? Le16(At(kCodePageAt)) : 0;
    map = MapFor(codePage);

    if (infoStart + 2 * static_cast<size_t>(fieldCount) > headerSize)
        Fail("описания полей выходят за конец заголовка");
    size_t offset = 0;
    for (int i = 0; i < fieldCount; ++i) {
        const unsigned char code = *At(infoStart + 2 * i);
        const int size = *At(infoStart + 2 * i + 1);
        Field f;
        f.type = TypeLetter(code);
        f.size = size;
        if (!f.type)
            Fail("поле " + std::to_string(i + 1) + " неизвестного типа (код " + std::to_string(code) +
                 ")");
        if (!SizeFits(f.type, size))
            Fail("поле " + std::to_string(i + 1) + " типа " + std::string(1, f.type) +
                 " с недопустимой длиной " + std::to_string(size));
        fieldOffsets.push_back(offset);
        offset += static_cast<size_t>(RecordBytes(f));
        fields.push_back(std::move(f));
    }
    if (offset != recordSize)
        Fail("длины полей в сумме (" + std::to_string(offset) + " байт) не равны длине записи (" +
             std::to_string(recordSize) + " байт)");
    ReadFieldNames(infoStart);
    WalkBlocks(claimed);
}

bool Table::Impl::TryFieldNames(size_t start, std::vector<std::string>& names) const {
    names.clear();
    size_t p = start;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (p >= headerSize) return false;
        const auto* s = At(p);
        const auto* end = static_cast<const unsigned char*>(std::memchr(s, 0, headerSize - p));
        if (!end || end == s) return false;
        for (const auto* c = s; c < end; ++c)
            if (*c < 0x20) return false;
        names.push_back(Convert(map, s, static_cast<size_t>(end - s)));
        p += static_cast<size_t>(end - s) + 1;
    }
    return true;
}

void Table::Impl::ReadFieldNames(size_t infoStart) {
    // After the field descriptions: a pointer to the table name, one pointer
    // per field (both only meaningful in memory), the table name, then the
    // field names, each ending with a zero byte. Version 7 lengthened the
    // table name; the other length is tried when the names do not fit.
    const size_t base = infoStart + 2 * fields.size() + 4 + 4 * fields.size();
    const size_t first = version >= kVersion7 ? kTableNameV7 : kTableNameOld;
    const size_t second = version >= kVersion7 ? kTableNameOld : kTableNameV7;
    std::vector<std::string> names;
    if (!TryFieldNames(base + first, names) && !TryFieldNames(base + second, names))
        Fail("имена полей в заголовке повреждены или выходят за его конец");
    for (size_t i = 0; i < fields.size(); ++i) fields[i].name = std::move(names[i]);
}

void Table::Impl::WalkBlocks(int64_t claimed) {
    const size_t available = (db.size() - headerSize) / blockSize;  // whole blocks in the file
    std::vector<bool> seen(available + 1, false);
    size_t number = Le16(At(kFirstBlockAt));
    while (number != 0) {
        if (number > available) {
            const size_t start = headerSize + (number - 1) * blockSize;
            if (start < db.size())
                Fail("блок данных " + std::to_string(number) + " обрезан: файл кончается на " +
                     std::to_string(db.size() - start) + " байте блока из " +
                     std::to_string(blockSize));
            Fail("ссылка на блок данных " + std::to_string(number) + " за концом файла (в файле " +
                 std::to_string(available) + " блоков)");
        }
        if (seen[number])
            Fail("цепочка блоков данных замыкается в кольцо на блоке " + std::to_string(number));
        seen[number] = true;
        const size_t start = headerSize + (number - 1) * blockSize;
        const unsigned char* b = At(start);
        const int lastOffset = static_cast<int16_t>(Le16(b + 4));
        size_t n = 0;
        if (lastOffset >= 0) {
            if (static_cast<size_t>(lastOffset) % recordSize != 0 ||
                kBlockHeader + static_cast<size_t>(lastOffset) + recordSize > blockSize)
                Fail("в заголовке блока данных " + std::to_string(number) +
                     " неверное смещение последней записи (" + std::to_string(lastOffset) + ")");
            n = static_cast<size_t>(lastOffset) / recordSize + 1;
        }
        if (n > 0) {
            firstIndex.push_back(count);
            blocks.push_back({start + kBlockHeader, n});
            count += static_cast<int64_t>(n);
        }
        number = Le16(b);
    }
    if (count != claimed)
        Fail("в заголовке указано записей: " + std::to_string(claimed) +
             ", а в блоках данных их " + std::to_string(count));
}

void Table::Impl::OpenMb() {
    if (mbPath.empty()) return;
    mbFd = ::open(mbPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (mbFd < 0) throw Error("Не удаётся открыть файл " + mbPath + ": " + std::strerror(errno));
    struct stat st {};
    if (::fstat(mbFd, &st) != 0 || !S_ISREG(st.st_mode)) FailMb("это не обычный файл");
    mbSize = st.st_size;
    unsigned char head[3];
    if (mbSize < kMbChunk || !ReadAt(mbFd, 0, head, sizeof head))
        FailMb("файл короче заголовка (" + std::to_string(mbSize) + " байт)");
    if (head[0] != 0) FailMb("это не файл BLOB-данных Paradox (блок заголовка типа " +
                             std::to_string(head[0]) + ")");
}

Cell Table::Impl::DecodeBlob(const unsigned char* p, size_t f, int64_t index,
                             Budget* budget) const {
    const Field& field = fields[f];
    const size_t leader = static_cast<size_t>(field.size) - kBlobTail;
    const unsigned char* tail = p + leader;
    const uint32_t where = Le32(tail);
    const uint32_t length = Le32(tail + 4);
    if (length == 0) return std::nullopt;
    const std::string what = "запись " + std::to_string(index + 1) + ", поле " +
                             Utf8Name(field.name) + ": ";
    std::string bytes;
    if (where == 0) {
        // The whole value fits the leader and is not in the .mb file.
        if (length > leader)
            Fail(what + "длина значения " + std::to_string(length) +
                 " байт больше части в записи, а ссылки на файл BLOB-данных нет");
        bytes.assign(reinterpret_cast<const char*>(p), length);
    } else {
        if (mbFd < 0)
            Fail(what + "значение хранится в файле BLOB-данных (.mb), а он не открыт");
        const unsigned slot = where & 0xFF;
        const int64_t block = where & ~uint32_t{0xFF};
        unsigned char head[kSingleBlobData];
        if (block < kMbChunk || block % kMbChunk != 0 || block + kMbChunk > mbSize ||
            !ReadAt(mbFd, block, head, sizeof head))
            FailMb(what + "ссылка на блок по смещению " + std::to_string(block) +
                   " вне файла длиной " + std::to_string(mbSize) + " байт");
        const int64_t blockBytes = int64_t{Le16(head + 1)} * kMbChunk;
        int64_t dataAt = 0;
        if (slot == 0xFF) {
            if (head[0] != 2)
                FailMb(what + "блок по смещению " + std::to_string(block) +
                       " не блок одного значения (тип " + std::to_string(head[0]) + ")");
            if (Le32(head + 3) != length)
                FailMb(what + "длина в блоке (" + std::to_string(Le32(head + 3)) +
                       ") не равна длине в записи (" + std::to_string(length) + ")");
            if (static_cast<int64_t>(kSingleBlobData) + length > blockBytes)
                FailMb(what + "значение длиной " + std::to_string(length) +
                       " байт не умещается в своём блоке");
            dataAt = block + static_cast<int64_t>(kSingleBlobData);
        } else {
            if (head[0] != 3)
                FailMb(what + "блок по смещению " + std::to_string(block) +
                       " не блок малых значений (тип " + std::to_string(head[0]) + ")");
            if (slot >= kSubEntries)
                FailMb(what + "номер значения в блоке " + std::to_string(slot) + " больше 63");
            unsigned char entry[5];
            if (!ReadAt(mbFd, block + static_cast<int64_t>(kSubPointers) + 5 * slot, entry, 5))
                FailMb(what + "блок по смещению " + std::to_string(block) + " обрезан");
            const int64_t at = int64_t{entry[0]} * 16;
            const int64_t stored = (int64_t{entry[1]} - 1) * 16 + entry[4];
            if (at == 0 || entry[4] == 0 || entry[1] == 0)
                FailMb(what + "значение " + std::to_string(slot) + " в блоке по смещению " +
                       std::to_string(block) + " удалено");
            if (stored != length)
                FailMb(what + "длина в блоке (" + std::to_string(stored) +
                       ") не равна длине в записи (" + std::to_string(length) + ")");
            if (at + length > kMbChunk)
                FailMb(what + "значение выходит за конец своего блока");
            dataAt = block + at;
        }
        if (dataAt + length > mbSize)
            FailMb(what + "значение длиной " + std::to_string(length) +
                   " байт выходит за конец файла");
        if (budget && (budget->read += length) > mbSize - kMbChunk)
            FailMb(what + "ссылки записей на значения в файле перекрываются");
        bytes.resize(length);
        if (!ReadAt(mbFd, dataAt, bytes.data(), length))
            FailMb(what + "не удаётся прочитать значение: " + std::strerror(errno));
    }
    if (field.type == type::kMemo)
        return Value{Text{Convert(map, reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size())}};
    return Value{Bytes{std::move(bytes)}};
}

Cell Table::Impl::Decode(const unsigned char* rec, size_t f, int64_t index,
                         Budget* budget) const {
    const Field& field = fields[f];
    const unsigned char* p = rec + fieldOffsets[f];
    const size_t n = static_cast<size_t>(RecordBytes(field));
    if (IsBlobType(field.type)) return DecodeBlob(p, f, index, budget);
    if (AllZero(p, n)) return std::nullopt;
    switch (field.type) {
        case type::kAlpha: {
            const auto* end = static_cast<const unsigned char*>(std::memchr(p, 0, n));
            if (end == p) return std::nullopt;
            return Value{Text{Convert(map, p, end ? static_cast<size_t>(end - p) : n)}};
        }
        case type::kShort:
        case type::kLong:
        case type::kAutoInc: return Value{FlippedInt(p, n)};
        case type::kDate: return Value{Date{static_cast<int32_t>(FlippedInt(p, 4))}};
        case type::kTime: return Value{Time{static_cast<int32_t>(FlippedInt(p, 4))}};
        case type::kNumber:
        case type::kMoney: return Value{FlippedDouble(p)};
        case type::kTimestamp: return Value{Timestamp{FlippedDouble(p)}};
        case type::kLogical: return Value{(*p & 0x7F) != 0};
        default: return Value{Bytes{std::string(reinterpret_cast<const char*>(p), n)}};
    }
}

Row Table::Impl::DecodeRecord(const unsigned char* rec, int64_t index, Budget* budget) const {
    Row row;
    row.reserve(fields.size());
    for (size_t f = 0; f < fields.size(); ++f) row.push_back(Decode(rec, f, index, budget));
    return row;
}

Table::Table(const std::string& dbPath, const std::string& mbPath)
    : impl_(std::make_unique<Impl>()) {
    impl_->dbPath = dbPath;
    impl_->mbPath = mbPath;
    std::string readError;
    if (!file_io::TryReadWholeFile(dbPath, impl_->db, readError)) throw Error(readError);
    impl_->ReadHeader();
    impl_->OpenMb();
}

Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

const std::string& Table::DbPath() const { return impl_->dbPath; }
const std::vector<Field>& Table::Fields() const { return impl_->fields; }
int64_t Table::RecordCount() const { return impl_->count; }
int Table::CodePage() const { return impl_->codePage; }
int Table::BlockSize() const { return static_cast<int>(impl_->blockSize); }

int Table::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < impl_->fields.size(); ++i) {
        const std::string& f = impl_->fields[i].name;
        if (f.size() != name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < f.size() && same; ++k)
            same = text::FoldCase(static_cast<unsigned char>(f[k])) ==
                   text::FoldCase(static_cast<unsigned char>(name[k]));
        if (same) return static_cast<int>(i);
    }
    return -1;
}

Row Table::Record(int64_t index) const {
    if (index < 0 || index >= impl_->count)
        throw Error("Таблица " + impl_->dbPath + ": нет записи " + std::to_string(index + 1) +
                    " (записей " + std::to_string(impl_->count) + ")");
    const auto it = std::upper_bound(impl_->firstIndex.begin(), impl_->firstIndex.end(), index);
    const size_t b = static_cast<size_t>(it - impl_->firstIndex.begin()) - 1;
    const auto& block = impl_->blocks[b];
    const size_t within = static_cast<size_t>(index - impl_->firstIndex[b]);
    return impl_->DecodeRecord(impl_->At(block.offset + within * impl_->recordSize), index,
                               nullptr);
}

void Table::ForEachRecord(const std::function<void(int64_t, const Row&)>& visit) const {
    int64_t index = 0;
    Impl::Budget budget;
    for (const auto& block : impl_->blocks)
        for (size_t i = 0; i < block.count; ++i, ++index)
            visit(index, impl_->DecodeRecord(impl_->At(block.offset + i * impl_->recordSize), index,
                                             &budget));
}

}  // namespace silvar::px
