// The catalog builder: what it makes of a good source, and that every kind of
// bad source or photo is refused with its file and line while the catalog
// already in the system folder stays byte for byte as it was.
#include "catalog_builder.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/gif_writer.h"
#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_source.h"
#include "platform/dataset.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace silvar;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

namespace {

std::string TinyGif(uint32_t rgb) {
    photo::IndexedImage img;
    img.width = img.height = 2;
    img.palette = {rgb};
    img.pixels.assign(4, 0);
    return photo::EncodeGif(img);
}

// The lines of one model block with a value for every key.
std::vector<std::string> ModelLines(const std::string& firm, const std::string& model) {
    std::vector<std::string> lines{"FIRM: " + firm, "MODEL: " + model, "LOOK: body=#808080"};
    for (const auto& p : catalog::Params())
        lines.push_back(
            p.key + ": " +
            (p.id == 4 ? "100&#215;45&#215;20 мм" : "Значение " + std::to_string(p.id)));
    return lines;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// A source of two models and their photos; the builder's output goes to system/.
class BuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        first = ModelLines("Nokia", "6610");
        second = ModelLines("Сименс", "S55");
        fs::create_directories(dir / "photos");
        WriteFile(dir / "photos/Nokia 6610.gif", TinyGif(0x102030));
        WriteFile(dir / "photos/Сименс S55.gif", TinyGif(0x405060));
    }
    std::string Source() const { return "# demo\n\n" + Join(first) + "\n" + Join(second); }
    // Line number of the line of second that starts with prefix.
    int LineOfSecond(const std::string& prefix) const {
        int line = 3 + static_cast<int>(first.size()) + 1;  // comment, blank, first block, blank
        for (const auto& l : second) {
            if (l.rfind(prefix, 0) == 0) return line;
            ++line;
        }
        return -1;
    }
    void WriteSource(const std::string& text) const { WriteFile(SourcePath(), text); }
    std::string SourcePath() const { return dir / "phones.txt"; }
    std::string SystemDir() const { return dir / "system"; }

    // Runs the command-line tool; returns its exit code and puts its output in out.
    int RunTool(std::string& out) const {
        std::string cmd = std::string(CATALOG_BUILDER_EXE) + " '" + SourcePath() + "' '" +
                          (dir / "photos") + "' '" + SystemDir() + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        out.clear();
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    TempDir dir;
    std::vector<std::string> first, second;
};

struct Tables {
    explicit Tables(const std::string& systemDir) {
        db.AddParam("PATH=" + systemDir);
        db.Connect();
        tel.SetDatabase(&db);
        tel.SetTableName("phones.db");
        tel.Open();
        pars.SetDatabase(&db);
        pars.SetTableName("pars.db");
        pars.Open();
    }
    db::Database db;
    db::Table tel, pars;
};

TEST_F(BuilderTest, BuildsBothTablesFromTheSource) {
    WriteSource(Source());
    fs::create_directories(SystemDir());
    WriteFile(SystemDir() + "/phones.cfg", "stale tree\r\n");  // made for an older catalog
    auto summary = catalog_builder::BuildCatalog(SourcePath(), dir / "photos", SystemDir());
    EXPECT_EQ(summary.models, 2);
    EXPECT_EQ(summary.makers, 2);

    Tables t(SystemDir());
    ASSERT_EQ(t.tel.RecordCount(), 2);
    t.tel.First();
    EXPECT_EQ(t.tel.FieldAsText("FIRM"), "Nokia");
    EXPECT_EQ(t.tel.FieldAsText("MODEL"), "6610");
    EXPECT_EQ(t.tel.FieldAsText("FOTOGRAFY"), TinyGif(0x102030));
    t.tel.Next();
    EXPECT_EQ(t.tel.FieldAsText("FIRM"), W("Сименс"));
    std::vector<std::string> values;
    for (const auto& p : catalog::Params())
        values.push_back(p.id == 4 ? "100&#215;45&#215;20 " + W("мм")
                                   : W("Значение " + std::to_string(p.id)));
    EXPECT_EQ(t.tel.FieldAsText("PARAMS"), catalog::WriteParamsMemo(catalog::kParamCount, values));
    EXPECT_EQ(t.tel.FieldAsText("FOTOGRAFY"), TinyGif(0x405060));

    ASSERT_EQ(t.pars.RecordCount(), catalog::kParamCount);
    t.pars.First();
    for (const auto& p : catalog::Params()) {
        EXPECT_EQ(t.pars.FieldAsText("ID"), std::to_string(p.id));
        EXPECT_EQ(t.pars.FieldAsText("OPTIONS_NAME"), p.key);
        EXPECT_FALSE(t.pars.FieldAsText("FIELD_TYPE").empty());
        t.pars.Next();
    }
    // the old tree cache is gone and no scratch folder is left behind
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(SystemDir()))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"pars.db", "phones.db"}));
}

TEST_F(BuilderTest, SourceLayoutIsForgiving) {
    // CR LF line ends, a byte order mark, comments inside a block, blanks
    // around keys and values, several blank lines, an empty value.
    std::string text = "\xEF\xBB\xBF# header\r\n\r\n\r\n";
    for (size_t i = 0; i < first.size(); ++i) {
        if (i == 2) text += "  # a note inside the block\r\n";
        text += (i == 5 ? "  " + first[i] + "   " : first[i]) + "\r\n";
    }
    text += "\r\n\r\n";
    second[10] = second[10].substr(0, second[10].find(':') + 1);  // empty value
    for (const auto& l : second) text += l + "\r\n";
    auto models = catalog_source::ParseCatalogSource(text, "x.txt");
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].params[2], "Значение 2");
    EXPECT_EQ(models[0].paramLines[0], 8);  // the note line counts
    EXPECT_EQ(models[1].params[7], "");
    EXPECT_EQ(models[1].firm, "Сименс");
}

// One bad thing in the second model's block, or in its photo.
struct BadCase {
    const char* name;
    const char* linePrefix;   // the line that is changed (its number is in the message)
    const char* replacement;  // nullptr: the line is removed
    const char* message;      // a part of the expected message
    bool reportsLine = true;
};

class BadSource : public BuilderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSource, IsRefusedAndTheCatalogStaysAsItWas) {
    const BadCase& c = GetParam();
    WriteSource(Source());
    std::string out;
    ASSERT_EQ(RunTool(out), 0) << out;
    const std::string phonesBefore = ReadFile(SystemDir() + "/phones.db");
    const std::string parsBefore = ReadFile(SystemDir() + "/pars.db");

    int line = LineOfSecond(c.linePrefix);
    ASSERT_GT(line, 0);
    std::vector<std::string> bad = second;
    for (auto it = bad.begin(); it != bad.end(); ++it)
        if (it->rfind(c.linePrefix, 0) == 0) {
            if (c.replacement)
                *it = c.replacement;
            else
                bad.erase(it);
            break;
        }
    if (std::string(c.name) == "MissingPhoto") fs::remove(dir / "photos/Сименс S55.gif");
    if (std::string(c.name) == "SameModelTwice") bad[1] = "MODEL: 6610";
    if (std::string(c.name) == "PhotoNotGif")
        WriteFile(dir / "photos/Сименс S55.gif", "\x89PNG....");
    WriteSource("# demo\n\n" + Join(first) + "\n" + Join(bad));

    EXPECT_EQ(RunTool(out), 1);
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    const int expectedLine = !c.replacement || !c.reportsLine ? LineOfSecond("FIRM") : line;
    EXPECT_NE(out.find(SourcePath() + ":" + std::to_string(expectedLine) + ": "), std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(SystemDir() + "/phones.db"), phonesBefore);
    EXPECT_EQ(ReadFile(SystemDir() + "/pars.db"), parsBefore);
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(SystemDir())) ++entries;
    EXPECT_EQ(entries, 2);  // no scratch folder left
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSource,
    ::testing::Values(
        BadCase{"MissingKey", "YEAR:", nullptr, "нет ключей: YEAR"},
        BadCase{"UnknownKey", "YEAR:", "COLOUR: красный", "неизвестный ключ \"COLOUR\""},
        BadCase{"RepeatedKey", "KORPYS:", "VES: 80 г", "ключ VES повторяется"},
        BadCase{"NotCp1251", "KORPYS:", "KORPYS: пластик ≈ металл", "Windows-1251"},
        BadCase{"Colon", "MYWAP:", "MYWAP: WAP: 2.0", "недопустим знак \":\""},
        BadCase{"Bar", "MYWAP:", "MYWAP: WAP 1.1|2.0", "недопустим знак \"|\""},
        BadCase{"SpacedX", "DISPLAY_SIZE:", "DISPLAY_SIZE: 128 x 160", "пишите &#215;"},
        BadCase{"NoColon", "YEAR:", "YEAR 2003", "КЛЮЧ: значение"},
        BadCase{"ModelNotAFileName", "MODEL:", "MODEL: S55/i", "имя файла"},
        BadCase{"EmptyModel", "MODEL:", "MODEL:", "пустое имя модели"},
        // 130 Cyrillic letters: 260 bytes in UTF-8, more than a file name holds.
        BadCase{"ModelTooLongForAFileName", "MODEL:",
                "MODEL: ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ"
                "ЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯЯ",
                "не годится как имя файла"},
        BadCase{"SameModelTwice", "FIRM:", "FIRM: Nokia", "уже описана", false},
        BadCase{"NotUtf8", "KORPYS:", "KORPYS: \xCF\xEB\xE0\xF1\xF2\xE8\xEA", "UTF-8"},
        BadCase{"MissingPhoto", "YEAR:", "YEAR: 2003", "нет фотографии", false},
        BadCase{"PhotoNotGif", "YEAR:", "YEAR: 2003", "не в формате GIF", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuilderTest, ReportsEveryProblemAtOnce) {
    second[4] = "YEAR: 1:2";
    second[5] = "COLOUR: x";
    first[9] = "KORPYS: ≈";
    WriteSource("# demo\n\n" + Join(first) + "\n" + Join(second));
    try {
        catalog_source::ReadCatalogSource(SourcePath());
        FAIL() << "no error";
    } catch (const catalog_source::SourceError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find(":12: KORPYS"), std::string::npos) << what;
        EXPECT_NE(what.find("YEAR"), std::string::npos) << what;
        EXPECT_NE(what.find("COLOUR"), std::string::npos) << what;
    }
}

TEST_F(BuilderTest, WorksInAFolderThatDoesNotExistYet) {
    WriteSource(Source());
    auto summary = catalog_builder::BuildCatalog(SourcePath(), dir / "photos", dir / "new/system");
    EXPECT_EQ(summary.models, 2);
    EXPECT_TRUE(fs::is_regular_file(dir / "new/system/phones.db"));
}

// A call with the wrong number of arguments prints the usage and fails, so a
// script that forgets an argument does not carry on as if a catalog was built.
TEST(CatalogBuilderTool, AWrongCallPrintsTheUsageAndFails) {
    for (const char* args : {"", " one", " one two", " one two three four"}) {
        const std::string cmd = std::string(CATALOG_BUILDER_EXE) + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        const int status = pclose(p);
        ASSERT_TRUE(WIFEXITED(status)) << args;
        EXPECT_NE(WEXITSTATUS(status), 0) << "arguments:" << args;
        EXPECT_NE(out.find("usage: catalog_builder SOURCE PHOTO_FOLDER SYSTEM_FOLDER"),
                  std::string::npos)
            << out;
    }
}

// A source that cannot be read (here a folder of its name) is told with its
// name and the reason, and the tables stay as they were.
TEST_F(BuilderTest, ASourceThatCannotBeReadIsToldWithItsName) {
    fs::create_directories(SourcePath());
    std::string out;
    EXPECT_EQ(RunTool(out), 1);
    EXPECT_NE(out.find("Не удаётся прочитать файл " + SourcePath()), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(SystemDir() + "/phones.db"));
}

}  // namespace
