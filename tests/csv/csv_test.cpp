// The RFC 4180 reader and writer, and the catalog's CSV shape: values as a
// page shows them, columns found by their header names, the export of a
// catalog's table written whole or not at all.
#include "csv/csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "csv/catalog_csv.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace silvar::csv {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;
using Records = std::vector<std::vector<std::string>>;

struct ReadCase {
    const char* label;
    std::string text;
    Records records;
};

TEST(CsvReader, HostileLines) {
    const std::vector<ReadCase> cases = {
        {"plain", "a,b,c\r\n", {{"a", "b", "c"}}},
        {"no end of line at the end", "a,b", {{"a", "b"}}},
        {"comma in quotes", "\"a,b\",c\r\n", {{"a,b", "c"}}},
        {"doubled quotes", "\"he said \"\"hi\"\"\",x\r\n", {{"he said \"hi\"", "x"}}},
        {"only a quote", "\"\"\"\"\r\n", {{"\""}}},
        {"line breaks in quotes",
         "\"one\r\ntwo\nthree\",y\r\nz,w\r\n",
         {{"one\r\ntwo\nthree", "y"}, {"z", "w"}}},
        {"empty fields", "a,,\r\n,\r\n", {{"a", "", ""}, {"", ""}}},
        {"an empty quoted field", "\"\"\r\n", {{""}}},
        {"blanks are kept", " a , b \r\n", {{" a ", " b "}}},
        {"LF alone ends a record", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"empty lines skipped", "a\r\n\r\n\nb\r\n", {{"a"}, {"b"}}},
        {"byte order mark",
         "\xEF\xBB\xBF"
         "a,b\r\n",
         {{"a", "b"}}},
        {"Cyrillic and symbols", "Ёмкость,\"720 мАч; ×2\"\r\n", {{"Ёмкость", "720 мАч; ×2"}}},
        {"semicolons are no separators", "a;b,c\r\n", {{"a;b", "c"}}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadAll(c.text), c.records) << c.label;
}

TEST(CsvReader, MalformedLinesNameTheLine) {
    struct Case {
        const char* label;
        std::string text;
        int line;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"quote left open", "a\r\n\"b,c\r\nd\r\n", 2, "кавычка открыта и не закрыта"},
        {"text after closing quote", "\"a\"b,c\r\n", 1, "после закрывающей кавычки"},
        {"quote inside a bare field", "x\r\na\"b\r\n", 2, "кавычка внутри поля"},
        {"carriage return alone", "a\rb\r\n", 1, "возврат каретки без перевода строки"},
        {"after a multi-line field", "\"a\nb\nc\",d\r\ne\"f\r\n", 4, "кавычка внутри поля"},
    };
    for (const auto& c : cases) {
        try {
            ReadAll(c.text);
            ADD_FAILURE() << c.label;
        } catch (const CsvError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.label;
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.label << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("строка " + std::to_string(c.line) + ": ", 0), 0u)
                << e.what();
        }
    }
}

TEST(CsvWriter, QuotesOnlyWhatMustBeQuoted) {
    std::string out;
    AppendRecord(out, {"a", "b c", "d,e", "f\"g", "h\ni", "j\rk", "", " l "});
    EXPECT_EQ(out, "a,b c,\"d,e\",\"f\"\"g\",\"h\ni\",\"j\rk\",, l \r\n");
}

TEST(CsvWriter, WhatItWritesReadsBackTheSame) {
    std::mt19937 rng(42);
    const std::string alphabet = "ab ,\"\r\n;'\tЖ";
    Records records;
    for (int r = 0; r < 300; ++r) {
        std::vector<std::string> fields(1 + rng() % 6);
        for (auto& f : fields)
            for (int n = rng() % 8; n > 0; --n) {
                // Whole characters: Ж is two bytes.
                const size_t k = rng() % (alphabet.size() - 1);
                f += alphabet[k] == '\xD0' || alphabet[k] == '\x96' ? std::string("Ж")
                                                                    : std::string(1, alphabet[k]);
            }
        // A record of one empty field is written as an empty line, which a
        // reader skips; it is no catalog record.
        if (fields.size() == 1 && fields[0].empty()) fields[0] = "x";
        records.push_back(fields);
    }
    std::string out;
    for (const auto& r : records) AppendRecord(out, r);
    EXPECT_EQ(ReadAll(out), records);
}

TEST(CatalogCsv, ValuesAsThePageShowsThem) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"84&#215;45&#215;20 мм", "84×45×20 мм"},  // the multiplication sign, not in the code page
        {"&#8470; 5", "&#8470; 5"},                // № is in the code page: the reference stays
        {"&#1040;", "&#1040;"},    // А: the code page holds it, the reference stays
        {"&#0215;", "&#0215;"},    // leading zero: not the program's form
        {"&#215", "&#215"},        // no semicolon
        {"&#x00D7;", "&#x00D7;"},  // hexadecimal: left
        {"&amp;&#;&#a;", "&amp;&#;&#a;"},
        {"&#9999999999;", "&#9999999999;"},
        {"&#55296;", "&#55296;"},  // a surrogate is no character
        {"&#8776;&#128512;!", "≈😀!"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShownValue(c.stored), c.shown) << c.stored;
        EXPECT_EQ(StoredValue(c.shown), c.stored) << c.stored;  // and back, exactly
    }
    // A character the code page lacks typed into a CSV is stored as its reference.
    EXPECT_EQ(StoredValue("1×2 ≈ 2 😀"), "1&#215;2 &#8776; 2 &#128512;");
    EXPECT_THROW(StoredValue("bad \xFF"), TextError);
}

// A catalog's system folder with the given records (texts Windows-1251).
struct Catalog {
    TempDir dir;
    std::string system = dir / "system";
    explicit Catalog(const std::vector<std::tuple<std::string, std::string, std::string>>& rows) {
        fs::create_directories(system);
        db::CreateTableFile(system + "/phones.db", catalog::PhonesTableDdl());
        db::Database database;
        database.AddParam("PATH=" + system);
        database.Connect();
        db::Table tel;
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        tel.StartTransaction();
        for (const auto& [firm, model, memo] : rows) {
            tel.Insert();
            tel.SetFieldText(catalog::kFirm, firm);
            tel.SetFieldText(catalog::kModel, model);
            tel.SetMemoText(catalog::kParams, memo);
            tel.Post();
        }
        tel.Commit();
    }
};

std::string Memo(const std::string& tag) {
    std::vector<std::string> v;
    for (int n = 0; n < catalog::kParamCount; ++n) v.push_back(tag + std::to_string(n));
    return catalog::WriteParamsMemo(catalog::kParamCount, v);
}

TEST(CatalogCsv, ExportWritesTheHeaderAndOneRecordPerModel) {
    // A memo of fewer than 67 entries is malformed: the export names the model.
    Catalog c({{"Nokia", "3310", Memo("a")}, {"Bad", "memo", "2:x|0:first|"}});
    try {
        ExportCatalog(c.system, c.dir / "bad.csv");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Bad memo"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(c.dir / "bad.csv"));
    EXPECT_EQ(std::distance(fs::directory_iterator(c.dir.path()), fs::directory_iterator()), 1)
        << "no temporary file is left";

    // Entries by number, the first of a number winning as on the page;
    // numbers outside the catalogue ignored.
    std::string byNumber = "5:first|99:out|";
    for (int n = 2; n < catalog::kParamCount; ++n) byNumber += "5:later|";
    Catalog good({{"Nokia", "3310", Memo("a")},
                  {W("Сименс"), "C35, \"i\"", ""},
                  {"By", "number", byNumber}});
    const auto r = ExportCatalog(good.system, good.dir / "out.csv");
    EXPECT_EQ(r.models, 3);
    const auto records = ReadAll(ReadFile(good.dir / "out.csv"));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3][2 + 5], "first");
    EXPECT_EQ(records[3][2], "");
    EXPECT_EQ(records[0], CatalogHeader(false));
    EXPECT_EQ(records[0][0], "Производитель");
    EXPECT_EQ(records[0][1], "Модель");
    EXPECT_EQ(records[0][2], "Стандарт");
    EXPECT_EQ(records[0].size(), 2u + catalog::kParamCount);
    EXPECT_EQ(records[1][0], "Nokia");
    EXPECT_EQ(records[1][2], "a0");
    EXPECT_EQ(records[1][68], "a66");
    EXPECT_EQ(records[2][0], "Сименс");
    EXPECT_EQ(records[2][1], "C35, \"i\"");
    EXPECT_EQ(records[2][2], "");  // an empty memo: every parameter empty
}

TEST(CatalogCsv, ExportCancelledLeavesTheTargetAsItWas) {
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    for (int i = 0; i < 50; ++i) rows.emplace_back("F", std::to_string(i), Memo("v"));
    Catalog c(rows);
    WriteFile(c.dir / "out.csv", "old");
    int calls = 0;
    ExportOptions options;
    options.progress = [&](int64_t done, int64_t total) {
        EXPECT_LE(done, total);
        EXPECT_EQ(total, 50);
        return ++calls < 2;  // the end is the second call: cancelled there
    };
    const auto r = ExportCatalog(c.system, c.dir / "out.csv", options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(ReadFile(c.dir / "out.csv"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(c.dir.path()), fs::directory_iterator()), 2);
    options.progress = [](int64_t, int64_t) { return true; };
    EXPECT_FALSE(ExportCatalog(c.system, c.dir / "out.csv", options).cancelled);
    EXPECT_EQ(ReadAll(ReadFile(c.dir / "out.csv")).size(), 51u);
}

// Chunks are made on several threads: the file still holds the models in
// the table's order, and a cancel in the middle ends every thread.
TEST(CatalogCsv, ManyChunksComeOutInTheTablesOrder) {
    std::vector<std::tuple<std::string, std::string, std::string>> rows;
    const std::string memo = Memo("v");
    for (int i = 0; i < 95001; ++i) rows.emplace_back("F", std::to_string(i), i % 7 ? "" : memo);
    Catalog c(rows);
    std::vector<int64_t> seen;
    ExportOptions options;
    options.progress = [&](int64_t done, int64_t) {
        seen.push_back(done);
        return true;
    };
    EXPECT_EQ(ExportCatalog(c.system, c.dir / "out.csv", options).models, 95001);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 95001);
    const auto records = ReadAll(ReadFile(c.dir / "out.csv"));
    ASSERT_EQ(records.size(), 95002u);
    for (int i = 0; i < 95001; ++i) {
        ASSERT_EQ(records[static_cast<size_t>(i) + 1][1], std::to_string(i));
        ASSERT_EQ(records[static_cast<size_t>(i) + 1][2], i % 7 ? "" : "v0");
    }
    int calls = 0;
    options.progress = [&](int64_t, int64_t) { return ++calls < 3; };
    EXPECT_TRUE(ExportCatalog(c.system, c.dir / "cancelled.csv", options).cancelled);
    EXPECT_FALSE(fs::exists(c.dir / "cancelled.csv"));
}

TEST(CatalogCsv, ParseFindsColumnsByTheirNames) {
    // Columns in another order, one parameter only, an unknown column.
    const std::string text =
        "Стандарт,Цвет корпуса,Модель,Производитель,Фотография\r\n"
        "GSM,red,3310,Nokia,Nokia 3310.gif\r\n"
        "\"GSM, DCS\",blue,C35,Siemens,\r\n";
    const auto c = ParseCatalog(text, "in.csv");
    EXPECT_EQ(c.unknownColumns, (std::vector<std::string>{"Цвет корпуса"}));
    EXPECT_TRUE(c.hasPhotoColumn);
    ASSERT_EQ(c.models.size(), 2u);
    EXPECT_EQ(c.models[0].firm, "Nokia");
    EXPECT_EQ(c.models[0].model, "3310");
    EXPECT_EQ(c.models[0].values[0], "GSM");
    EXPECT_EQ(c.models[0].values[1], "");  // not in the file
    EXPECT_EQ(c.models[0].photoFile, "Nokia 3310.gif");
    EXPECT_EQ(c.models[1].values[0], "GSM, DCS");
    EXPECT_EQ(c.models[1].line, 3);
}

TEST(CatalogCsv, ParseRefusesWhatItCannotRead) {
    struct Case {
        const char* label;
        std::string text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty", "", "in.csv: файл пуст"},
        {"no model column", "Производитель,Стандарт\r\nNokia,GSM\r\n",
         "in.csv: строка 1: в заголовке нет столбца «Модель»"},
        {"a column twice", "Производитель,Модель,Вес,Вес\r\n",
         "in.csv: строка 1: столбец «Вес» в заголовке дважды"},
        {"too few fields", "Производитель,Модель\r\nNokia,3310\r\nNokia\r\n",
         "in.csv: строка 3: полей 1, а в заголовке 2"},
        {"broken quotes", "Производитель,Модель\r\n\"Nokia,3310\r\n",
         "in.csv: строка 2: кавычка открыта"},
    };
    for (const auto& c : cases) {
        try {
            ParseCatalog(c.text, "in.csv");
            ADD_FAILURE() << c.label;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.label << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace silvar::csv
