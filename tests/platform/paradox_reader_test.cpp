// The Paradox reader on tables whose bytes are put together by hand from the
// format descriptions: every field type, blank fields, code pages, blob
// storage kinds, block chains, and damaged or hostile files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "paradox_bytes.h"
#include "platform/paradox.h"
#include "support/temp_dir.h"

namespace silvar::px {
namespace {

using namespace testbytes;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

Cell Txt(const std::string& cp1251) { return Value{Text{cp1251}}; }

struct FieldCase {
    const char* what;
    int code;
    int size;
    std::string bytes;  // the field's bytes in the record, as stored
    Cell expected;
};

const std::vector<FieldCase>& FieldCases() {
    static const std::vector<FieldCase> cases = {
        {"alpha", 0x01, 8, Hex({'N', 'o', 'k', 'i', 'a', 0, 0, 0}), Txt("Nokia")},
        {"alpha full length", 0x01, 3, "abc", Txt("abc")},
        {"alpha Windows-1251", 0x01, 4, Hex({0xCD, 0xEE, 0xEA, 0}), Txt("\xCD\xEE\xEA")},
        {"alpha blank", 0x01, 4, Hex({0, 0, 0, 0}), std::nullopt},
        {"short 1", 0x03, 2, Hex({0x80, 0x01}), Value{int64_t{1}}},
        {"short 256", 0x03, 2, Hex({0x81, 0x00}), Value{int64_t{256}}},
        {"short -1", 0x03, 2, Hex({0x7F, 0xFF}), Value{int64_t{-1}}},
        {"short 0 is not blank", 0x03, 2, Hex({0x80, 0x00}), Value{int64_t{0}}},
        {"short max", 0x03, 2, Hex({0xFF, 0xFF}), Value{int64_t{32767}}},
        {"short min", 0x03, 2, Hex({0x00, 0x01}), Value{int64_t{-32767}}},
        {"short blank", 0x03, 2, Hex({0x00, 0x00}), std::nullopt},
        {"long 1", 0x04, 4, Hex({0x80, 0, 0, 0x01}), Value{int64_t{1}}},
        {"long -1", 0x04, 4, Hex({0x7F, 0xFF, 0xFF, 0xFF}), Value{int64_t{-1}}},
        {"long max", 0x04, 4, Hex({0xFF, 0xFF, 0xFF, 0xFF}), Value{int64_t{2147483647}}},
        {"long min", 0x04, 4, Hex({0x00, 0, 0, 0x01}), Value{int64_t{-2147483647}}},
        {"long blank is not -2147483648", 0x04, 4, Hex({0, 0, 0, 0}), std::nullopt},
        {"autoincrement", 0x16, 4, Hex({0x80, 0, 0, 0x2A}), Value{int64_t{42}}},
        {"number 100.5", 0x06, 8, Hex({0xC0, 0x59, 0x20, 0, 0, 0, 0, 0}), Value{100.5}},
        {"number -100.5", 0x06, 8, Hex({0x3F, 0xA6, 0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
         Value{-100.5}},
        {"number 0.1", 0x06, 8, Hex({0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}), Value{0.1}},
        {"number 0 is not blank", 0x06, 8, Hex({0x80, 0, 0, 0, 0, 0, 0, 0}), Value{0.0}},
        {"number blank", 0x06, 8, std::string(8, '\0'), std::nullopt},
        {"money 12.25", 0x05, 8, Hex({0xC0, 0x28, 0x80, 0, 0, 0, 0, 0}), Value{12.25}},
        {"date 4 May 1996", 0x02, 4, Hex({0x80, 0x0B, 0x1E, 0xCF}), Value{Date{728783}}},
        {"date 1 Jan 100", 0x02, 4, Hex({0x80, 0x00, 0x8D, 0x40}), Value{Date{36160}}},
        {"date blank", 0x02, 4, Hex({0, 0, 0, 0}), std::nullopt},
        {"time 13:14:15.016", 0x14, 4, Hex({0x82, 0xD7, 0x28, 0x68}), Value{Time{47655016}}},
        {"time midnight is not blank", 0x14, 4, Hex({0x80, 0, 0, 0}), Value{Time{0}}},
        {"timestamp", 0x15, 8, Hex({0xC2, 0xCC, 0xA2, 0x4F, 0xAF, 0xC9, 0x3D, 0x80}),
         Value{Timestamp{62966894400123.0}}},
        {"timestamp blank", 0x15, 8, std::string(8, '\0'), std::nullopt},
        {"logical true", 0x09, 1, Hex({0x81}), Value{true}},
        {"logical false", 0x09, 1, Hex({0x80}), Value{false}},
        {"logical blank", 0x09, 1, Hex({0x00}), std::nullopt},
        {"bytes", 0x18, 3, Hex({0x01, 0x00, 0xFF}), Value{Bytes{Hex({0x01, 0x00, 0xFF})}}},
        {"bytes blank", 0x18, 2, Hex({0, 0}), std::nullopt},
        {"memo in the leader", 0x0C, 20, BlobCell(10, "short", 0), Txt("short")},
        {"memo filling the leader", 0x0C, 13, BlobCell(3, "abc", 0), Txt("abc")},
        {"memo blank", 0x0C, 20, std::string(20, '\0'), std::nullopt},
        {"blob in the leader", 0x0D, 14, BlobCell(4, Hex({0, 1, 2}), 0),
         Value{Bytes{Hex({0, 1, 2})}}},
        {"blob blank", 0x0D, 10, std::string(10, '\0'), std::nullopt},
        {"formatted memo in the leader", 0x0E, 12, BlobCell(2, "{r", 0), Value{Bytes{"{r"}}},
        {"OLE in the leader", 0x0F, 12, BlobCell(2, "ol", 0), Value{Bytes{"ol"}}},
        {"graphic in the leader", 0x10, 12, BlobCell(2, "BM", 0), Value{Bytes{"BM"}}},
        {"BCD raw", 0x17, 2, std::string(1, '\xC2') + std::string(16, '\x01'),
         Value{Bytes{std::string(1, '\xC2') + std::string(16, '\x01')}}},
    };
    return cases;
}

TEST(ParadoxReader, EachFieldTypeDecodesFromItsStoredBytes) {
    TempDir dir;
    for (const auto& c : FieldCases()) {
        SCOPED_TRACE(c.what);
        // The field between two short fields, so an offset slip shows.
        RawTable t;
        t.fields = {{0x03, 2, "Before"}, {c.code, c.size, "Value"}, {0x03, 2, "After"}};
        t.blocks = Chain({{Hex({0x80, 0x07}) + c.bytes + Hex({0x80, 0x09})}});
        WriteFile(dir / "t.db", t.Bytes());
        Table table(dir / "t.db");
        ASSERT_EQ(table.RecordCount(), 1);
        const Row row = table.Record(0);
        ASSERT_EQ(row.size(), 3u);
        EXPECT_EQ(row[0], Cell(Value{int64_t{7}}));
        EXPECT_EQ(row[1], c.expected);
        EXPECT_EQ(row[2], Cell(Value{int64_t{9}}));
        EXPECT_EQ(table.Fields()[1].name, "Value");
    }
}

TEST(ParadoxReader, FieldsAndTheirSizesAsTheHeaderDescribesThem) {
    TempDir dir;
    RawTable t;
    t.fields = {{0x01, 255, "FIRM"}, {0x0C, 250, "PARAMS"}, {0x0D, 10, "FOTOGRAFY"},
                {0x17, 4, "Amount"}, {0x04, 4, "ID"}};
    WriteFile(dir / "t.db", t.Bytes());
    Table table(dir / "t.db");
    const std::vector<Field> expected = {{"FIRM", 'A', 255}, {"PARAMS", 'M', 250},
                                         {"FOTOGRAFY", 'B', 10}, {"Amount", '#', 4},
                                         {"ID", 'I', 4}};
    EXPECT_EQ(table.Fields(), expected);
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(RecordBytes(table.Fields()[3]), 17);
    EXPECT_EQ(table.FieldIndex("fotografy"), 2);
}

TEST(ParadoxReader, OlderHeaderLayoutsAndBlockSizes) {
    TempDir dir;
    struct Case {
        int version, blockSizeCode;
    };
    for (const auto& c : {Case{0x03, 1}, Case{0x09, 2}, Case{0x0B, 3}, Case{0x0C, 4}}) {
        SCOPED_TRACE(c.version);
        RawTable t;
        t.version = c.version;
        t.fileType = c.version == 0x09 ? 0 : 2;  // a keyed table reads in its chain's order too
        t.blockSizeCode = c.blockSizeCode;
        t.fields = {{0x01, 5, "Name"}, {0x03, 2, "N"}};
        t.blocks = Chain({{std::string("abc\0\0", 5) + Hex({0x80, 0x01}),
                           std::string("de\0\0\0", 5) + Hex({0x80, 0x02})}});
        WriteFile(dir / "t.db", t.Bytes());
        Table table(dir / "t.db");
        EXPECT_EQ(table.BlockSize(), 1024 * c.blockSizeCode);
        ASSERT_EQ(table.RecordCount(), 2);
        EXPECT_EQ(table.Record(1)[0], Txt("de"));
        EXPECT_EQ(table.Fields()[1].name, "N");
    }
}

TEST(ParadoxReader, TextsOfACp866TableComeAsWindows1251) {
    TempDir dir;
    RawTable t;
    t.codePage = 866;
    t.fields = {{0x01, 6, "\x88\xac\xef"}, {0x0C, 15, "Memo"}};  // "Имя" in 866
    const std::string nokia866 = Hex({0x8D, 0xAE, 0xAA, 0xA8, 0xA0});
    t.blocks = Chain({{nokia866 + '\0' + BlobCell(5, nokia866, 0),
                       Hex({0xB3, 0xF0, 0}) + std::string(3, '\0') + BlobCell(5, "", 0)}});
    WriteFile(dir / "t.db", t.Bytes());
    Table table(dir / "t.db");
    EXPECT_EQ(table.CodePage(), 866);
    EXPECT_EQ(table.Fields()[0].name, W("Имя"));
    EXPECT_EQ(table.FieldIndex(W("имя")), 0);
    EXPECT_EQ(table.Record(0)[0], Txt(W("Нокиа")));
    EXPECT_EQ(table.Record(0)[1], Txt(W("Нокиа")));
    // A box-drawing character has no Windows-1251 byte; Ё has one.
    EXPECT_EQ(table.Record(1)[0], Txt("?" + W("Ё")));
}

TEST(ParadoxReader, BlobsInTheMbFileSingleAndSuballocated) {
    TempDir dir;
    RawMb mb;
    std::string big(10000, '\0'), small1 = "0:GSM 900/1800|1:2003|2:|", small2(300, 'z');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    const uint32_t bigAt = mb.Single(big);
    const uint32_t subAt = mb.Suballocated({small1, small2, "GIF89a!"});
    RawTable t;
    t.fields = {{0x0C, 15, "PARAMS"}, {0x0D, 10, "FOTOGRAFY"}, {0x10, 10, "Picture"}};
    t.blocks = Chain({{BlobCell(5, small1, subAt) + BlobCell(0, big, bigAt) +
                           BlobCell(0, "GIF89a!", subAt - 2),
                       BlobCell(5, small2, subAt - 1) + std::string(10, '\0') +
                           std::string(10, '\0')}});
    WriteFile(dir / "t.db", t.Bytes());
    WriteFile(dir / "t.mb", mb.bytes);
    Table table(dir / "t.db", dir / "t.mb");
    const Row r0 = table.Record(0), r1 = table.Record(1);
    EXPECT_EQ(r0[0], Txt(small1));
    EXPECT_EQ(r0[1], Cell(Value{Bytes{big}}));
    EXPECT_EQ(r0[2], Cell(Value{Bytes{"GIF89a!"}}));
    EXPECT_EQ(r1[0], Txt(small2));
    EXPECT_EQ(r1[1], std::nullopt);
    EXPECT_EQ(r1[2], std::nullopt);
}

TEST(ParadoxReader, RecordsFollowTheBlockChainNotTheFileOrder) {
    TempDir dir;
    auto rec = [](int v) { return Hex({0x80, v}); };
    RawTable t;
    t.fields = {{0x03, 2, "N"}};
    // File order: block 1, 2, 3, 4; chain order: 1 -> 3 -> 2, block 4 free
    // (not in the chain), block 2 ends the chain.
    RawBlock b1{3, 0, {rec(1), rec(2)}}, b2{0, 3, {rec(5)}}, b3{2, 1, {rec(3), rec(4)}},
        b4{0, 0, {}};
    b4.lastOffsetOverride = -2;
    t.blocks = {b1, b2, b3, b4};
    WriteFile(dir / "t.db", t.Bytes());
    Table table(dir / "t.db");
    std::vector<int64_t> seen;
    table.ForEachRecord([&](int64_t i, const Row& r) {
        EXPECT_EQ(static_cast<int64_t>(seen.size()), i);
        seen.push_back(std::get<int64_t>(*r[0]));
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(std::get<int64_t>(*table.Record(3)[0]), 4);
    EXPECT_THROW(table.Record(5), Error);
}

TEST(ParadoxReader, DatesConvertToTheCalendar) {
    EXPECT_EQ(ToYearMonthDay(Date{728783}), (YearMonthDay{1996, 5, 4}));
    EXPECT_EQ(ToYearMonthDay(Date{36160}), (YearMonthDay{100, 1, 1}));
    EXPECT_EQ(ToYearMonthDay(Date{1}), (YearMonthDay{1, 1, 1}));
    EXPECT_EQ(ToYearMonthDay(Date{730657}), (YearMonthDay{2001, 6, 21}));
    EXPECT_EQ(FromYearMonthDay(2000, 2, 29).day, FromYearMonthDay(2000, 3, 1).day - 1);
    for (int32_t d : {1, 59, 60, 61, 365, 366, 36160, 693595, 728783, 738000, 3652059})
        EXPECT_EQ(FromYearMonthDay(ToYearMonthDay(Date{d}).year, ToYearMonthDay(Date{d}).month,
                                   ToYearMonthDay(Date{d}).day)
                      .day,
                  d);
}

// Damaged and hostile files: each is refused with a message naming the file
// and what is wrong, quickly.
struct DamageCase {
    const char* what;
    std::function<void(RawTable&, RawMb&)> damage;
    std::function<void(std::string& db, std::string& mb)> damageBytes;
    const char* message;   // part of the expected message
    bool onRead = false;   // found when the record is read, not when opened
};

TEST(ParadoxReader, DamagedFilesAreRefusedWithAClearMessage) {
    auto rec = [](int v) { return Hex({0x80, v}) + BlobCell(2, "", 0); };
    const std::vector<DamageCase> cases = {
        {"truncated header", nullptr, [](std::string& db, std::string&) { db.resize(40); },
         "короче заголовка"},
        {"header size past the end", nullptr,
         [](std::string& db, std::string&) { Le16(db, 2, 0xF000); }, "длина заголовка"},
        {"truncated block", nullptr, [](std::string& db, std::string&) { db.resize(db.size() - 100); },
         "обрезан"},
        {"looping chain", [](RawTable& t, RawMb&) { t.blocks[1].next = 1; }, nullptr, "кольцо"},
        {"chain to itself", [](RawTable& t, RawMb&) { t.blocks[0].next = 1; }, nullptr, "кольцо"},
        {"next block past the end", [](RawTable& t, RawMb&) { t.blocks[1].next = 40; }, nullptr,
         "за концом файла"},
        {"first block past the end", [](RawTable& t, RawMb&) { t.firstBlock = 9; }, nullptr,
         "за концом файла"},
        {"billion records claimed", [](RawTable& t, RawMb&) { t.recordCount = 1000000000; },
         nullptr, "1000000000"},
        {"negative record count", [](RawTable& t, RawMb&) { t.recordCount = -5; }, nullptr,
         "число записей"},
        {"last record offset past the block",
         [](RawTable& t, RawMb&) { t.blocks[0].lastOffsetOverride = 2000; }, nullptr,
         "смещение последней записи"},
        {"last record offset not a record boundary",
         [](RawTable& t, RawMb&) { t.blocks[0].lastOffsetOverride = 5; }, nullptr,
         "смещение последней записи"},
        {"field length overruns the record", nullptr,
         [](std::string& db, std::string&) { db[0x78 + 3] = 20; }, "длины полей"},
        {"record longer than a block", nullptr,
         [](std::string& db, std::string&) { Le16(db, 0, 5000); }, "не умещается в блоке"},
        {"unknown field type", nullptr, [](std::string& db, std::string&) { db[0x78] = 0x42; },
         "неизвестного типа"},
        {"short field of size 3", nullptr,
         [](std::string& db, std::string&) { db[0x79] = 3; }, "недопустимой длиной"},
        {"no fields", nullptr, [](std::string& db, std::string&) { Le16(db, 0x21, 0); },
         "число полей"},
        {"300 fields", nullptr, [](std::string& db, std::string&) { Le16(db, 0x21, 300); },
         "число полей"},
        {"unknown block size", nullptr, [](std::string& db, std::string&) { db[5] = 7; },
         "размер блоков"},
        {"index file, not a table", nullptr, [](std::string& db, std::string&) { db[4] = 1; },
         "тип файла"},
        {"encrypted", nullptr, [](std::string& db, std::string&) { Le32(db, 0x5C, 0x12345678); },
         "зашифрована"},
        {"field names missing", nullptr,
         [](std::string& db, std::string&) {
             for (size_t i = 0x78 + 12; i < 0x800; ++i) db[i] = 'x';
         },
         "имена полей"},
        {"mb offset outside the file",
         [](RawTable& t, RawMb&) {
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, "0123456789", 0x00100000u | 63);
         },
         nullptr, "вне файла", true},
        {"mb offset inside the header block",
         [](RawTable& t, RawMb&) {
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, "0123456789", 0x0000 | 0xFF);
         },
         nullptr, "вне файла", true},
        {"mb offset not on a block boundary",
         [](RawTable& t, RawMb& mb) {
             const uint32_t at = mb.Single("0123456789");
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, "0123456789", at + 0x100);
         },
         nullptr, "вне файла", true},
        {"mb length past the file end",
         [](RawTable& t, RawMb& mb) {
             const uint32_t at = mb.Single(std::string(100, 'q'));
             std::string cell = BlobCell(2, std::string(100, 'q'), at);
             Le32(cell, 6, 0x7FFFFFF0u);
             t.blocks[0].records[0] = Hex({0x80, 1}) + cell;
             Le32(mb.bytes, at & ~0xFFu, 0);  // keep the block's own length in agreement
             mb.bytes[(at & ~0xFFu)] = 2;
             Le16(mb.bytes, (at & ~0xFFu) + 1, 1);
             Le32(mb.bytes, (at & ~0xFFu) + 3, 0x7FFFFFF0u);
         },
         nullptr, "не умещается", true},
        {"mb lengths disagree",
         [](RawTable& t, RawMb& mb) {
             const uint32_t at = mb.Single("0123456789");
             std::string cell = BlobCell(2, "0123456789", at);
             Le32(cell, 6, 11);
             t.blocks[0].records[0] = Hex({0x80, 1}) + cell;
         },
         nullptr, "не равна длине", true},
        {"mb block of the wrong kind",
         [](RawTable& t, RawMb& mb) {
             const uint32_t at = mb.Single("0123456789");
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, "0123456789", (at & ~0xFFu) | 5);
         },
         nullptr, "не блок малых значений", true},
        {"suballocated entry deleted",
         [](RawTable& t, RawMb& mb) {
             const uint32_t at = mb.Suballocated({"0123456789"});
             mb.bytes[(at & ~0xFFu) + 12 + 5 * 63 + 4] = 0;
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, "0123456789", at);
         },
         nullptr, "удалено", true},
        {"suballocated entry past the block",
         [](RawTable& t, RawMb& mb) {
             const std::string v(20, 'v');
             const uint32_t at = mb.Suballocated({v});
             mb.bytes[(at & ~0xFFu) + 12 + 5 * 63] = static_cast<char>(0xFF);
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, v, at);
         },
         nullptr, "за конец своего блока", true},
        {"memo longer than its leader without an mb reference",
         [](RawTable& t, RawMb&) {
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, "0123456789", 0);
         },
         nullptr, "ссылки на файл BLOB-данных нет", true},
        {"records sharing one blob",
         [](RawTable& t, RawMb& mb) {
             const std::string big(6000, 'b');
             const uint32_t at = mb.Single(big);
             t.blocks[0].records[0] = Hex({0x80, 1}) + BlobCell(2, big, at);
             t.blocks[0].records[1] = Hex({0x80, 2}) + BlobCell(2, big, at);
         },
         nullptr, "перекрываются", true},
        {"mb file truncated",
         nullptr, [](std::string&, std::string& mb) { mb.resize(100); }, "короче заголовка"},
        {"mb file of another kind",
         nullptr, [](std::string&, std::string& mb) { mb[0] = 2; }, "не файл BLOB-данных"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawTable t;
        t.fields = {{0x03, 2, "N"}, {0x0C, 12, "Memo"}};
        t.blocks = Chain({{rec(1), rec(2)}, {rec(3)}});
        RawMb mb;
        if (c.damage) c.damage(t, mb);
        std::string db = t.Bytes(), mbBytes = mb.bytes;
        if (c.damageBytes) c.damageBytes(db, mbBytes);
        WriteFile(dir / "bad.db", db);
        WriteFile(dir / "bad.mb", mbBytes);
        const auto start = std::chrono::steady_clock::now();
        try {
            Table table(dir / "bad.db", dir / "bad.mb");
            EXPECT_TRUE(c.onRead) << "opened";
            table.ForEachRecord([](int64_t, const Row&) {});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(dir / "bad."), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}

TEST(ParadoxReader, MissingFilesAndAMissingMbAreNamed) {
    TempDir dir;
    try {
        Table t(dir / "none.db");
        ADD_FAILURE();
    } catch (const Error& e) {  // px::Error, also for a file that cannot be read
        EXPECT_NE(std::string(e.what()).find(dir / "none.db"), std::string::npos);
    }
    RawTable t;
    RawMb mb;
    t.fields = {{0x0C, 12, "Memo"}};
    t.blocks = Chain({{BlobCell(2, "0123456789", mb.Single("0123456789"))}});
    WriteFile(dir / "t.db", t.Bytes());
    try {
        Table table(dir / "t.db");
        table.Record(0);
        ADD_FAILURE();
    } catch (const Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("запись 1, поле Memo"), std::string::npos) << m;
        EXPECT_NE(m.find(".mb"), std::string::npos) << m;
    }
    try {
        Table table(dir / "t.db", dir / "t.mb");
        ADD_FAILURE();
    } catch (const Error& e) {  // px::Error, also for a file that cannot be read
        EXPECT_NE(std::string(e.what()).find(dir / "t.mb"), std::string::npos);
    }
}

TEST(ParadoxReader, AReadOnlyTableOpens) {
    TempDir dir;
    RawTable t;
    t.fields = {{0x03, 2, "N"}};
    t.blocks = Chain({{Hex({0x80, 0x05})}});
    WriteFile(dir / "ro.db", t.Bytes());
    WriteFile(dir / "ro.mb", RawMb().bytes);
    ASSERT_EQ(::chmod((dir / "ro.db").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((dir / "ro.mb").c_str(), 0444), 0);
    Table table(dir / "ro.db", dir / "ro.mb");
    EXPECT_EQ(table.Record(0)[0], Cell(Value{int64_t{5}}));
}

}  // namespace
}  // namespace silvar::px
