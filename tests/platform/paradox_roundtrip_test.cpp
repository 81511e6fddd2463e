// The Paradox writer's tables read back field for field by the reader.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace silvar::px
