// The catalog builder's Paradox modes as a user runs them: --dump prints any
// table as tab-separated UTF-8, --legacy turns a catalog kept as Paradox
// tables into the program's catalog (and leaves the old one alone when it
// cannot). And the SHA-256 the dump prints for BLOBs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "paradox_dump.h"
#include "paradox_writer.h"
#include "platform/dataset.h"
#include "platform/paradox.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace silvar;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

namespace {

// Runs the tool with these arguments (each quoted); returns the exit code,
// stdout in out and stderr in err.
int RunTool(const std::vector<std::string>& args, std::string& out, std::string& err,
        const std::string& errFile) {
    std::string cmd = CATALOG_BUILDER_EXE;
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " 2>'" + errFile + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    out.clear();
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    err = ReadFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

px::Cell T(const std::string& utf8) { return px::Value{px::Text{W(utf8)}}; }
px::Cell B(const std::string& bytes) { return px::Value{px::Bytes{bytes}}; }

TEST(Sha256, StandardVectorsAndEveryPaddingBoundary) {
    const auto Sha256Hex = [](std::string_view b) { return sha256::OfBytes(b); };
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    struct Case {
        size_t n;
        const char* digest;
    };
    for (const auto& c : {
             Case{55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
             Case{56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
             Case{63, "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
             Case{64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
             Case{65, "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
             Case{119, "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
             Case{120, "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"}})
        EXPECT_EQ(Sha256Hex(std::string(c.n, 'a')), c.digest) << c.n;
    std::string all;
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Sha256Hex(all), "f3a25aa93aa2fbba28d79260535bbd6a5eb0fc1c24a8b0f04e12b484c1dfe363");
}

TEST(ParadoxDump, PrintsEveryKindOfValueAsTheFormatSays) {
    TempDir dir;
    const std::vector<px::Field> fields = {
        {"Name", 'A', 10}, {"Count", 'I', 4},  {"Price", 'N', 8}, {"Day", 'D', 4},
        {"At", 'T', 4},    {"Stamp", '@', 8},  {"Flag", 'L', 1},  {"Notes", 'M', 11},
        {"Pic", 'B', 10},  {W("Цена"), '$', 8}, {"Small", 'S', 2}};
    const px::Date day = px::FromYearMonthDay(1996, 5, 4);
    const std::vector<px::Row> rows = {
        {T("Нокиа\t6610"), px::Value{int64_t{42}}, px::Value{0.1}, px::Value{day},
         px::Value{px::Time{(13 * 3600 + 14 * 60 + 15) * 1000}},
         px::Value{px::Timestamp{day.day * 86400000.0 + 12 * 3600000.0 + 123}},
         px::Value{true}, T("line1\nline2\\end\r"), B("abc"), px::Value{-1e300},
         px::Value{int64_t{-5}}},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {T(""), px::Value{int64_t{0}}, px::Value{0.0}, px::Value{px::Date{1}},
         px::Value{px::Time{1}}, std::nullopt, px::Value{false}, T("x"), B(std::string(5000, 'a')),
         px::Value{12.25}, px::Value{int64_t{0}}},
    };
    px::WriteTable(dir / "t.db", dir / "t.mb", fields, rows);
    std::string out, err;
    ASSERT_EQ(RunTool({"--dump", dir / "t.db", dir / "t.mb"}, out, err, dir / "err"), 0) << err;
    const std::string expected =
        "Name\tCount\tPrice\tDay\tAt\tStamp\tFlag\tNotes\tPic\tЦена\tSmall\n"
        "Нокиа\\t6610\t42\t0.10000000000000001\t1996-05-04\t13:14:15\t"
        "1996-05-04 12:00:00.123\ttrue\tline1\\nline2\\\\end\\r\t"
        "3 ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\t"
        "-1.0000000000000001e+300\t-5\n"
        "\t\t\t\t\t\t\t\t\t\t\n"
        "\t0\t0\t0001-01-01\t00:00:00.001\t\tfalse\tx\t"
        "5000 " + sha256::OfBytes(std::string(5000, 'a')) + "\t12.25\t0\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(err, "");
    // The memo file beside the table is found without being named.
    std::string out2;
    ASSERT_EQ(RunTool({"--dump", dir / "t.db"}, out2, err, dir / "err"), 0) << err;
    EXPECT_EQ(out2, expected);
}

TEST(ParadoxDump, ADamagedTableFailsWithItsNameAndReason) {
    TempDir dir;
    px::WriteTable(dir / "t.db", dir / "t.mb", {{"Notes", 'M', 11}}, {{T("long enough memo")}});
    std::string db = ReadFile(dir / "t.db");
    db.resize(db.size() - 10);
    WriteFile(dir / "t.db", db);
    std::string out, err;
    EXPECT_EQ(RunTool({"--dump", dir / "t.db"}, out, err, dir / "err"), 1);
    EXPECT_NE(err.find("Таблица " + dir / "t.db" + ": блок данных 1 обрезан"), std::string::npos)
        << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(RunTool({"--dump"}, out, err, dir / "err"), 2);
    EXPECT_NE(err.find("--dump TABLE.db [TABLE.mb]"), std::string::npos) << err;
}

// A legacy catalog of a few models as the old program kept it.
struct LegacyModel {
    std::string firm, model;  // UTF-8
    std::vector<std::string> params;
    std::string photo;
};

std::vector<LegacyModel> LegacyModels() {
    std::vector<LegacyModel> models;
    for (int i = 0; i < 150; ++i) {
        LegacyModel m;
        m.firm = i % 3 == 0 ? "Сименс" : i % 3 == 1 ? "Nokia" : "Ёлка-Телеком";
        m.model = "Модель " + std::to_string(i);
        for (int p = 0; p < catalog::kParamCount; ++p)
            m.params.push_back(p == 4 ? "100&#215;45 мм" : "Значение " + std::to_string(p + i));
        if (i % 10 != 3) {
            m.photo = "GIF89a";
            for (int k = 0; k < (i * 97) % 9000; ++k) m.photo += static_cast<char>(k * 31 + i);
        }
        models.push_back(m);
    }
    return models;
}

void WriteLegacy(const std::string& db, const std::string& mb,
                 const std::vector<LegacyModel>& models) {
    std::vector<px::Row> rows;
    for (const auto& m : models) {
        std::vector<std::string> values;
        for (const auto& v : m.params) values.push_back(W(v));
        rows.push_back({T(m.firm), T(m.model),
                        px::Value{px::Text{catalog::WriteParamsMemo(catalog::kParamCount, values)}},
                        m.photo.empty() ? px::Cell() : B(m.photo), px::Value{int64_t{7}}});
    }
    px::WriteTable(db, mb,
                   {{"FIRM", 'A', 255}, {"MODEL", 'A', 255}, {"PARAMS", 'M', 250},
                    {"FOTOGRAFY", 'B', 10}, {"EXTRA", 'I', 4}},
                   rows, {4, 1251});
}

TEST(LegacyCatalog, EveryModelArrivesInTheNewCatalogInTableOrder) {
    TempDir dir;
    const auto models = LegacyModels();
    WriteLegacy(dir / "phones.db", dir / "phones.mb", models);
    fs::create_directories(dir / "system");
    WriteFile(dir / "system/phones.cfg", "old tree cache");
    std::string out, err;
    ASSERT_EQ(RunTool({"--legacy", dir / "phones.db", dir / "phones.mb", dir / "system"}, out, err,
                  dir / "err"),
              0)
        << err;
    EXPECT_NE(out.find("моделей 150, фирм 3, без фотографии 15"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir / "system/phones.cfg"));
    for (const auto& e : fs::directory_iterator(dir / "system"))
        EXPECT_EQ(e.path().filename().string().rfind(".catalog-new", 0), std::string::npos);

    db::Database database;
    database.AddParam("PATH=" + dir / "system");
    database.Connect();
    db::Table tel, pars;
    tel.SetDatabase(&database);
    tel.SetTableName("phones.db");
    tel.Open();
    pars.SetDatabase(&database);
    pars.SetTableName("pars.db");
    pars.Open();
    EXPECT_EQ(pars.RecordCount(), catalog::kParamCount);
    ASSERT_EQ(tel.RecordCount(), static_cast<int64_t>(models.size()));
    tel.First();
    for (const auto& m : models) {
        ASSERT_FALSE(tel.Eof());
        EXPECT_EQ(tel.FieldAsText(catalog::kFirm), W(m.firm));
        EXPECT_EQ(tel.FieldAsText(catalog::kModel), W(m.model));
        const auto entries = catalog::ReadParamsMemo(tel.FieldAsText(catalog::kParams),
                                                     catalog::kParamCount);
        ASSERT_TRUE(entries) << m.model;
        for (size_t p = 0; p < m.params.size(); ++p) EXPECT_EQ((*entries)[p].Value, W(m.params[p]));
        tel.BlobToFile(catalog::kFotografy, dir / "photo.gif");
        EXPECT_EQ(ReadFile(dir / "photo.gif"), m.photo) << m.model;
        tel.Next();
    }
}

TEST(LegacyCatalog, ATableThatCannotBeConvertedLeavesTheOldCatalogAsItWas) {
    TempDir dir;
    const auto models = LegacyModels();
    WriteLegacy(dir / "old.db", dir / "old.mb", {models[0], models[1]});
    std::string out, err;
    ASSERT_EQ(RunTool({"--legacy", dir / "old.db", dir / "system"}, out, err, dir / "err"), 0) << err;
    const std::string phonesBefore = ReadFile(dir / "system/phones.db");
    const std::string parsBefore = ReadFile(dir / "system/pars.db");

    struct Case {
        const char* what;
        std::function<void()> make;  // writes dir/bad.db and dir/bad.mb
        const char* message;
    };
    const std::vector<Case> cases = {
        {"a photo outside the memo file",
         [&] {
             WriteLegacy(dir / "bad.db", dir / "bad.mb", models);
             std::string mb = ReadFile(dir / "bad.mb");
             mb.resize(mb.size() / 2);
             WriteFile(dir / "bad.mb", mb);
         },
         "bad.mb"},
        {"no MODEL field",
         [&] {
             px::WriteTable(dir / "bad.db", dir / "bad.mb",
                            {{"FIRM", 'A', 20}, {"NAME", 'A', 20}, {"PARAMS", 'M', 20}}, {});
         },
         "нет поля MODEL"},
        {"FIRM of the wrong type",
         [&] {
             px::WriteTable(dir / "bad.db", dir / "bad.mb",
                            {{"FIRM", 'I', 4}, {"MODEL", 'A', 20}, {"PARAMS", 'M', 20}}, {});
         },
         "поле FIRM типа I"},
        {"not a Paradox table",
         [&] {
             WriteFile(dir / "bad.db", std::string(3000, 'x'));
             WriteFile(dir / "bad.mb", "");
         },
         "bad.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        EXPECT_EQ(RunTool({"--legacy", dir / "bad.db", dir / "bad.mb", dir / "system"}, out, err,
                      dir / "err"),
                  1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("прежние таблицы не тронуты"), std::string::npos) << err;
        EXPECT_EQ(ReadFile(dir / "system/phones.db"), phonesBefore);
        EXPECT_EQ(ReadFile(dir / "system/pars.db"), parsBefore);
        for (const auto& e : fs::directory_iterator(dir / "system"))
            EXPECT_EQ(e.path().filename().string().rfind(".catalog-new", 0), std::string::npos);
    }
}

}  // namespace
