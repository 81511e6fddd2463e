// A catalog to CSV and back: the demo catalog and a catalog of hostile
// values come back as equal records; what cannot go into a catalog is named
// by file, line and column and leaves the tables as they were; the command
// line reports unknown columns.
#include "csv/catalog_csv.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog_builder.h"
#include "csv/csv.h"
#include "csv_import.h"
#include "platform/dataset.h"
#include "platform/errors.h"
#include "support/foreign_text.h"
#include "support/temp_dir.h"

namespace silvar::catalog_builder {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;
using Record = std::array<std::string, 4>;  // FIRM, MODEL, PARAMS, FOTOGRAFY as stored

std::vector<Record> Records(const std::string& system) {
    db::TableFileReader reader(system + "/phones.db", "phones");
    std::vector<Record> out;
    int64_t least = 0, greatest = 0;
    if (!reader.RowidBounds(least, greatest)) return out;
    reader.Scan({"FIRM", "MODEL", "PARAMS", "FOTOGRAFY"}, least, greatest,
                [&](int64_t, const std::string_view* v) {
                    out.push_back({std::string(v[0]), std::string(v[1]), std::string(v[2]),
                                   std::string(v[3])});
                });
    return out;
}

const std::string kGif = std::string("GIF89a") + std::string(20, '\x01');

TEST(CatalogCsvRoundTrip, TheDemoCatalogComesBackEqual) {
    TempDir dir;
    BuildCatalog(std::string(SILVAR_SOURCE_DIR) + "/data/catalog/phones.txt",
                 std::string(SILVAR_BINARY_DIR) + "/data/photos", dir / "a");
    csv::ExportOptions options;
    options.photoFolder = dir / "photos";
    const auto exported = csv::ExportCatalog(dir / "a", dir / "catalog.csv", options);
    const auto original = Records(dir / "a");
    ASSERT_GT(original.size(), 50u);
    EXPECT_EQ(exported.models, static_cast<int64_t>(original.size()));
    // The sizes are shown with the multiplication sign the page shows.
    EXPECT_NE(ReadFile(dir / "catalog.csv").find("×"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "catalog.csv").find("&#215;"), std::string::npos);

    const auto imported = ImportCatalogCsv(dir / "catalog.csv", dir / "b", dir / "photos");
    EXPECT_TRUE(imported.unknownColumns.empty());
    EXPECT_EQ(imported.built.models, static_cast<int>(original.size()));
    EXPECT_EQ(Records(dir / "b"), original);
}

TEST(CatalogCsvRoundTrip, HostileValuesComeBackEqual) {
    TempDir dir;
    std::vector<CatalogRecord> records;
    const std::vector<std::string> hostile = {
        "\"quoted\"", "a,b",        "line\r\nbreak", "lf\nonly", " blanks ", "",
        "\"",         ",",          "&#215;",        "&#1040;",  "&amp;",    W("Ёмкость «720»"),
        "tab\there",  "semi;colon", "=1+2",
    };
    for (size_t i = 0; i < hostile.size(); ++i) {
        CatalogRecord r;
        r.firm = i % 2 ? W("Сименс, \"АГ\"") : "Nokia";
        r.model = "M " + std::to_string(i) + (i % 3 ? "" : " \"x\"");
        for (int n = 0; n < catalog::kParamCount; ++n)
            r.values.push_back(hostile[(i + static_cast<size_t>(n)) % hostile.size()]);
        if (i % 2 == 0) r.photo = kGif + std::to_string(i);
        records.push_back(r);
    }
    WriteCatalogTables(records, dir / "a");
    csv::ExportOptions options;
    options.photoFolder = dir / "photos";
    csv::ExportCatalog(dir / "a", dir / "c.csv", options);
    ImportCatalogCsv(dir / "c.csv", dir / "b", dir / "photos");
    EXPECT_EQ(Records(dir / "b"), Records(dir / "a"));
    // Without photos the records are equal but for the photo.
    csv::ExportCatalog(dir / "a", dir / "np.csv");
    ImportCatalogCsv(dir / "np.csv", dir / "np");
    auto withoutPhotos = Records(dir / "a");
    for (auto& r : withoutPhotos) r[3].clear();
    EXPECT_EQ(Records(dir / "np"), withoutPhotos);
}

TEST(CatalogCsvImport, WhatCannotGoIntoACatalogIsNamedAndNothingChanges) {
    TempDir dir;
    WriteCatalogTables({{"Old", "One", std::vector<std::string>(catalog::kParamCount), ""}},
                       dir / "sys");
    const auto before = Records(dir / "sys");
    WriteFile(dir / "photo.gif", kGif);
    WriteFile(dir / "not.gif", "PNG....................");
    const std::string text =
        "Производитель,Модель,Стандарт,Вес,Фотография\r\n"
        "Nokia,3310,GSM:900,80 г,photo.gif\r\n"  // line 2: ":" in a value
        "Nokia,6610,GSM,a|b,\r\n"                // line 3: "|"
        "日本,X,GSM,,\r\n"                       // line 4: a maker the code page lacks
        ",Y,GSM,,\r\n"                           // line 5: no maker
        "Nokia,Z,GSM,,missing.gif\r\n"           // line 6: no such photo
        "Nokia,W,GSM,,not.gif\r\n"               // line 7: no GIF
        "Nokia,V,GSM,,../photo.gif\r\n";         // line 8: not a file name
    WriteFile(dir / "in.csv", text);
    try {
        ImportCatalogCsv(dir / "in.csv", dir / "sys");
        FAIL();
    } catch (const Error& e) {
        const std::string m = e.what();
        const std::string f = dir / "in.csv";
        for (const std::string& part : {
                 f + ": строка 2, столбец «Стандарт»: знаки «:» и «|»",
                 f + ": строка 3, столбец «Вес»: знаки «:» и «|»",
                 f + ": строка 4, столбец «Производитель»: текст с символом, которого нет",
                 f + ": строка 5, столбец «Производитель»: пустое имя производителя",
                 f + ": строка 6, столбец «Фотография»: ",
                 f + ": строка 7, столбец «Фотография»: фотография не в формате GIF",
                 f + ": строка 8, столбец «Фотография»: не имя файла",
             })
            EXPECT_NE(m.find(part), std::string::npos) << part << "\n" << m;
    }
    EXPECT_EQ(Records(dir / "sys"), before);
}

TEST(CatalogCsvImport, ACharacterTheCodePageLacksIsStoredAsTheReferenceThePageShows) {
    TempDir dir;
    WriteFile(dir / "in.csv", "Модель,Размер,Производитель\r\nX,1×2 мм,Y\r\n");
    ImportCatalogCsv(dir / "in.csv", dir / "sys");
    const auto r = Records(dir / "sys");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NE(r[0][2].find("4:1&#215;2 мм|"), std::string::npos) << r[0][2];
}

// A memo another tool wrote with a character Windows-1251 has not (and a
// stray byte that is not UTF-8): the export writes the value as the value
// lists show it.
TEST(CatalogCsvExport, AForeignMemoIsWrittenAsTheListsShowIt) {
    TempDir dir;
    std::vector<std::string> values(catalog::kParamCount, "v");
    values[0] = "#";
    WriteCatalogTables({{"Nokia", "3310", values, ""}}, dir / "a");
    std::string memo = catalog::WriteParamsMemo(catalog::kParamCount, values);
    memo.replace(memo.find('#'), 1, "M\xC3\xBCller \xFF");
    silvar::testing::StoreForeignText(dir / "a/phones.db", "Nokia", "3310", "PARAMS", memo);
    EXPECT_EQ(csv::ExportCatalog(dir / "a", dir / "c.csv").models, 1);
    EXPECT_NE(ReadFile(dir / "c.csv").find("\r\nNokia,3310,Müller \xEF\xBF\xBD,v,"),
              std::string::npos)
        << ReadFile(dir / "c.csv");
}

// The tool's command line: exit code and what it prints.
std::pair<int, std::string> RunBuilder(const std::string& args) {
    const std::string cmd = std::string(CATALOG_BUILDER_EXE) + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CatalogBuilderCsv, ExportAndImportFromTheCommandLine) {
    TempDir dir;
    WriteCatalogTables(
        {{"Nokia", "3310", std::vector<std::string>(catalog::kParamCount, "v"), kGif}}, dir / "a");
    auto [code, out] = RunBuilder(" --export-csv '" + (dir / "a") + "' '" + (dir / "a.csv") +
                                  "' '" + (dir / "ph") + "'");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("моделей 1"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir / "ph/Nokia 3310.gif"));

    // An added column the catalog does not know: reported and ignored.
    std::string text = ReadFile(dir / "a.csv");
    auto records = csv::ReadAll(text);
    std::string edited;
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].push_back(i == 0 ? "Цвет" : "red");
        csv::AppendRecord(edited, records[i]);
    }
    WriteFile(dir / "b.csv", edited);
    std::tie(code, out) = RunBuilder(" --import-csv '" + (dir / "b.csv") + "' '" + (dir / "b") +
                                     "' '" + (dir / "ph") + "'");
    EXPECT_EQ(code, 0) << out;
    EXPECT_NE(out.find("неизвестный столбец «Цвет» пропущен"), std::string::npos) << out;
    EXPECT_EQ(Records(dir / "b"), Records(dir / "a"));

    std::tie(code, out) =
        RunBuilder(" --import-csv '" + (dir / "missing.csv") + "' '" + (dir / "b") + "'");
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("missing.csv"), std::string::npos) << out;
    std::tie(code, out) = RunBuilder(" --export-csv");
    EXPECT_EQ(code, 2) << out;
}

}  // namespace
}  // namespace silvar::catalog_builder
