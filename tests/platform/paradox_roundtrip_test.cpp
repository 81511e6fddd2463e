// The Paradox writer's tables read back field for field by the reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "paradox_writer.h"
#include "platform/paradox.h"
#include "support/temp_dir.h"

namespace silvar::px {
namespace {

using silvar::testing::TempDir;
using silvar::testing::W;

Cell T(const std::string& utf8) { return Value{Text{W(utf8)}}; }
Cell B(const std::string& bytes) { return Value{Bytes{bytes}}; }
Cell I(int64_t v) { return Value{v}; }

std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
    return s;
}

std::vector<Row> ReadAll(const Table& t) {
    std::vector<Row> rows;
    t.ForEachRecord([&](int64_t, const Row& r) { rows.push_back(r); });
    return rows;
}

TEST(ParadoxRoundTrip, CatalogFieldsComeBackAsWritten) {
    TempDir dir;
    const std::vector<Field> fields = {{"FIRM", type::kAlpha, 255},
                                       {"MODEL", type::kAlpha, 255},
                                       {"PARAMS", type::kMemo, 250},
                                       {"FOTOGRAFY", type::kBlob, 10},
                                       {"ID", type::kLong, 4}};
    std::vector<Row> rows = {
        {T("Nokia"), T("6610"), T("0:GSM 900/1800|1:2003|"), B("GIF89a" + Pattern(3000, 1)), I(1)},
        {T("Сименс"), T("C55"), T(std::string(5000, 'x')), B(Pattern(100, 2)), I(-7)},
        {T("Ёлка"), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {T("A"), T("short memo"), T("x"), B(Pattern(2047, 3)), I(2147483647)},
    };
    for (int i = 0; i < 300; ++i)
        rows.push_back({T("Maker " + std::to_string(i % 7)), T("Model " + std::to_string(i)),
                        T(std::string(static_cast<size_t>(i * 13 % 400), 'a' + i % 26)),
                        B(Pattern(static_cast<size_t>(i * 37 % 6000), i)), I(i)});
    WriteTable(dir / "phones.db", dir / "phones.mb", fields, rows);
    Table t(dir / "phones.db", dir / "phones.mb");
    EXPECT_EQ(t.Fields(), fields);
    EXPECT_EQ(t.CodePage(), 1251);
    ASSERT_EQ(t.RecordCount(), static_cast<int64_t>(rows.size()));
    const auto back = ReadAll(t);
    for (size_t i = 0; i < rows.size(); ++i) {
        // An empty memo or blob is blank in a Paradox table.
        Row expected = rows[i];
        for (auto& c : expected)
            if (c) {
                if (auto* tx = std::get_if<Text>(&*c); tx && tx->bytes.empty()) c.reset();
                if (auto* bx = std::get_if<Bytes>(&*c); bx && bx->bytes.empty()) c.reset();
            }
        EXPECT_EQ(back[i], expected) << "record " << i + 1;
        EXPECT_EQ(t.Record(static_cast<int64_t>(i)), back[i]);
    }
    EXPECT_EQ(t.FieldIndex("params"), 2);
    EXPECT_EQ(t.FieldIndex("PHOTO"), -1);
}


TEST(ParadoxRoundTrip, EveryFieldTypeInEveryBlockSizeAndCodePage) {
    TempDir dir;
    const std::vector<Field> fields = {
        {"Name", type::kAlpha, 20},      {"Amount", type::kNumber, 8},
        {"Price", type::kMoney, 8},      {"Small", type::kShort, 2},
        {"Big", type::kLong, 4},         {"Counter", type::kAutoInc, 4},
        {"Day", type::kDate, 4},         {"At", type::kTime, 4},
        {"Stamp", type::kTimestamp, 8},  {"Flag", type::kLogical, 1},
        {"Notes", type::kMemo, 11},      {"Rich", type::kFmtMemo, 20},
        {"Data", type::kBlob, 10},       {"Obj", type::kOle, 15},
        {"Pic", type::kGraphic, 10},     {"Raw", type::kBytes, 4},
        {W("Имя поля"), type::kAlpha, 5}};
    std::vector<Row> rows;
    for (int i = 0; i < 120; ++i) {
        Row r;
        const bool blank = i % 11 == 5;
        auto maybe = [&](Value v) { return blank ? Cell() : Cell(std::move(v)); };
        r.push_back(maybe(Text{W("Запись №" + std::to_string(i))}));
        r.push_back(maybe(i * -1.25e-3 + 1e300 * (i == 7)));
        r.push_back(maybe(i * 100.01));
        r.push_back(maybe(int64_t{i % 2 ? -32767 : 32767} / (i + 1)));
        r.push_back(maybe(int64_t{i % 3 ? -2147483647 : 2147483647} / (i + 1)));
        r.push_back(maybe(int64_t{i + 1}));
        r.push_back(maybe(Date{FromYearMonthDay(1900 + i, 1 + i % 12, 1 + i % 28).day}));
        r.push_back(maybe(Time{i * 12345 % 86400000}));
        r.push_back(maybe(Timestamp{(730000.0 + i) * 86400000.0 + i * 1000}));
        r.push_back(maybe(i % 2 == 0));
        r.push_back(maybe(Text{std::string(static_cast<size_t>(i * 29), '\xE6')}));
        r.push_back(maybe(Bytes{Pattern(static_cast<size_t>(i * 53), 9)}));
        r.push_back(maybe(Bytes{Pattern(static_cast<size_t>(i * 97 + 1), 10)}));
        r.push_back(maybe(Bytes{Pattern(5, 11)}));
        r.push_back(maybe(Bytes{Pattern(static_cast<size_t>(i * 211), 12)}));
        r.push_back(maybe(Bytes{"\x01\x02\x03\x04"}));
        r.push_back(maybe(Text{W("ё")}));
        rows.push_back(std::move(r));
    }
    for (int kb = 1; kb <= 4; ++kb)
        for (int cp : {1251, 866}) {
            SCOPED_TRACE(std::to_string(kb) + " KB, code page " + std::to_string(cp));
            WriteTable(dir / "all.db", dir / "all.mb", fields, rows, {kb, cp});
            Table t(dir / "all.db", dir / "all.mb");
            EXPECT_EQ(t.BlockSize(), kb * 1024);
            EXPECT_EQ(t.CodePage(), cp);
            EXPECT_EQ(t.Fields(), fields);
            const auto back = ReadAll(t);
            ASSERT_EQ(back.size(), rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                Row expected = rows[i];
                for (auto& c : expected)
                    if (c) {
                        if (auto* tx = std::get_if<Text>(&*c); tx && tx->bytes.empty()) c.reset();
                        if (auto* bx = std::get_if<Bytes>(&*c); bx && bx->bytes.empty()) c.reset();
                    }
                ASSERT_EQ(back[i], expected) << "record " << i + 1;
            }
        }
}

TEST(ParadoxRoundTrip, AnEmptyTableAndOneWithoutMemoFile) {
    TempDir dir;
    WriteTable(dir / "empty.db", dir / "empty.mb", {{"A", type::kAlpha, 3}}, {});
    Table empty(dir / "empty.db", dir / "empty.mb");
    EXPECT_EQ(empty.RecordCount(), 0);
    WriteTable(dir / "plain.db", "", {{"M", type::kMemo, 20}}, {{T("fits")}, {std::nullopt}});
    Table plain(dir / "plain.db");
    EXPECT_EQ(plain.Record(0)[0], T("fits"));
    EXPECT_EQ(plain.Record(1)[0], std::nullopt);
}

TEST(ParadoxRoundTrip, TheWriterRefusesWhatTheFormatCannotHold) {
    TempDir dir;
    struct Case {
        const char* what;
        std::vector<Field> fields;
        std::vector<Row> rows;
        std::string mb;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"text too long", {{"A", type::kAlpha, 3}}, {{T("abcd")}}, "", "длиннее 3"},
        {"wrong value type", {{"A", type::kAlpha, 3}}, {{I(1)}}, "", "не того типа"},
        {"short out of range", {{"S", type::kShort, 2}}, {{I(40000)}}, "", "вне допустимых"},
        {"short of size 4", {{"S", type::kShort, 4}}, {}, "", "не может иметь длину"},
        {"no name", {{"", type::kLong, 4}}, {}, "", "имя поля"},
        {"row of the wrong width", {{"A", type::kAlpha, 3}}, {{T("a"), T("b")}}, "", "значений 2"},
        {"memo needs the mb file", {{"M", type::kMemo, 11}}, {{T("long memo")}}, "", ".mb"},
        {"record larger than a block", {{"A", type::kAlpha, 255}, {"B", type::kAlpha, 255},
                                        {"C", type::kAlpha, 255}, {"D", type::kAlpha, 255},
                                        {"E", type::kAlpha, 255}},
         {}, "", "не умещается в блоке"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            WriteTable(dir / "bad.db", c.mb.empty() ? "" : dir / c.mb, c.fields, c.rows, {1, 1251});
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(dir / "bad.db"), std::string::npos) << m;
            EXPECT_NE(m.find(c.message), std::string::npos) << m;
        }
    }
    // Nothing half-written is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.db"));
}

TEST(ParadoxRoundTrip, AHeaderLargerThanTwoKilobytesForManyLongFieldNames) {
    TempDir dir;
    std::vector<Field> fields;
    Row row;
    for (int i = 0; i < 200; ++i) {
        fields.push_back({"Field number " + std::to_string(1000 + i) + " of many", type::kShort, 2});
        row.push_back(i % 7 ? Cell(I(i - 100)) : Cell());
    }
    WriteTable(dir / "wide.db", "", fields, {row, row}, {4, 1251});
    Table t(dir / "wide.db");
    EXPECT_EQ(t.Fields(), fields);
    EXPECT_EQ(t.Record(1), row);
}

}  // namespace
}  // namespace silvar::px
