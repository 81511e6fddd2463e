// The demo catalog as the build makes it in the demo folder (copied, never
// the program folder the user works in): its size,
// the parameter table, every memo, clean value lists for the search, model
// pages without a placeholder left, and the sample search profiles.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog/replace.h"
#include "pages/page_render.h"
#include "platform/dataset.h"
#include "platform/inifile.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace silvar;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

namespace {

constexpr int N = catalog::kParamCount;

std::string U(const std::string& cp1251) { return text::Cp1251ToUtf8(cp1251); }

// A copy of the built demo folder's tables, opened.
class DemoCatalog : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path system = fs::path(SILVAR_DEMO_DIR) / "system";
        ASSERT_TRUE(fs::is_regular_file(system / "phones.db")) << "build the demo folder first";
        fs::create_directories(dir / "system");
        fs::create_directories(dir / "main/img");
        fs::copy_file(system / "phones.db", dir / "system/phones.db");
        fs::copy_file(system / "pars.db", dir / "system/pars.db");
        db.AddParam("PATH=" + (dir / "system"));
        db.Connect();
        tel.SetDatabase(&db);
        tel.SetTableName("phones.db");
        tel.Open();
        pars.SetDatabase(&db);
        pars.SetTableName("pars.db");
        pars.Open();
    }

    struct Record {
        std::string firm, model;
        std::vector<catalog::ParamEntry> entries;
    };
    std::vector<Record> Records() {
        std::vector<Record> out;
        tel.First();
        for (int i = 0; i < tel.RecordCount(); ++i, tel.Next()) {
            auto entries = catalog::ReadParamsMemo(tel.FieldAsText("PARAMS"), N);
            EXPECT_TRUE(entries) << U(tel.FieldAsText("MODEL"));
            out.push_back({tel.FieldAsText("FIRM"), tel.FieldAsText("MODEL"),
                           entries.value_or(std::vector<catalog::ParamEntry>{})});
        }
        return out;
    }

    TempDir dir;
    db::Database db;
    db::Table tel, pars;
};

TEST_F(DemoCatalog, HasSixtyModelsOfTenMakersFrom2001To2005) {
    auto records = Records();
    EXPECT_GE(records.size(), 60u);
    std::set<std::string> makers, models;
    for (const auto& r : records) {
        makers.insert(r.firm);
        EXPECT_TRUE(models.insert(r.firm + "|" + r.model).second) << "twice: " << U(r.model);
        ASSERT_EQ(r.entries.size(), static_cast<size_t>(N));
        const int year = std::stoi(r.entries[1].Value);
        EXPECT_TRUE(year >= 2001 && year <= 2005) << U(r.model) << " " << year;
    }
    EXPECT_GE(makers.size(), 10u);
}

TEST_F(DemoCatalog, ParameterTableHoldsTheKeysInOrder) {
    ASSERT_EQ(pars.RecordCount(), N);
    pars.First();
    for (int n = 0; n < N; ++n, pars.Next()) {
        EXPECT_EQ(pars.FieldAsText("ID"), std::to_string(n));
        EXPECT_EQ(pars.FieldAsText("OPTIONS_NAME"), catalog::Param(n).key);
    }
}

TEST_F(DemoCatalog, EveryMemoHoldsSixtySevenFilledEntriesInOrder) {
    tel.First();
    for (int i = 0; i < tel.RecordCount(); ++i, tel.Next()) {
        const std::string memo = tel.FieldAsText("PARAMS");
        const std::string model = U(tel.FieldAsText("FIRM") + " " + tel.FieldAsText("MODEL"));
        auto entries = catalog::ReadParamsMemo(memo, N);
        ASSERT_TRUE(entries) << model;
        ASSERT_EQ(entries->size(), static_cast<size_t>(N)) << model;
        std::vector<std::string> values;
        for (int n = 0; n < N; ++n) {
            EXPECT_EQ((*entries)[n].Id, n) << model;
            EXPECT_FALSE((*entries)[n].Value.empty()) << model << " " << catalog::Param(n).key;
            values.push_back((*entries)[n].Value);
        }
        // nothing but the entries: the memo is exactly what the writer makes of them
        EXPECT_EQ(memo, catalog::WriteParamsMemo(N, values)) << model;
    }
}

// The search offers each parameter's distinct values; two of them that differ
// only in letter case or blanks would be one thing spelt two ways.
TEST_F(DemoCatalog, ValueListsHoldOneSpellingPerValue) {
    auto records = Records();
    for (int n = 0; n < N; ++n) {
        std::map<std::string, std::set<std::string>> spellings;  // folded -> as offered
        for (const auto& r : records) {
            if (r.entries.size() != static_cast<size_t>(N)) continue;
            const std::string shown =
                catalog::ReplaceAllNoCase(r.entries[n].Value, "&#215;", " x ");
            std::string folded;
            for (unsigned char c : shown)
                if (c != ' ') folded += static_cast<char>(text::FoldCase(c));
            spellings[folded].insert(shown);
        }
        for (const auto& [folded, shown] : spellings) {
            std::string all;
            for (const auto& s : shown) all += " [" + U(s) + "]";
            EXPECT_EQ(shown.size(), 1u) << catalog::Param(n).key << ":" << all;
        }
    }
}

// What every page fills in: the names, the photo and every parameter's
// placeholder (its OPTIONS_NAME).
std::string TemplateWithEveryPlaceholder() {
    std::string t =
        "<html><head><title>phonename</title></head><body><h1>FIRM MODEL</h1>"
        "<img src=\"imagefilename\"><table>\n";
    for (const auto& p : catalog::Params())
        t += "<tr><td>" + p.caption + "</td><td>" + p.key + "</td></tr>\n";
    return t + "</table></body></html>\n";
}

// Renders every record with the template and checks that no placeholder is
// left and that every value and the photo reached the page.
void RenderAll(db::Table& tel, db::Table& pars, const std::string& folder,
               const std::string& templ) {
    WriteFile(folder + "/main/template.htm", templ);
    std::string photoName;
    tel.First();
    for (int i = 0; i < tel.RecordCount(); ++i, tel.Next()) {
        const std::string model = tel.FieldAsText("MODEL");
        pages::RenderModelPage(tel, pars, folder, folder + "/main/temp.htm", photoName);
        const std::string page = ReadFile(folder + "/main/temp.htm");
        std::string folded;
        for (unsigned char c : page) folded += static_cast<char>(text::FoldCase(c));
        std::vector<std::string> placeholders{"phonename", "imagefilename"};
        for (const auto& p : catalog::Params()) placeholders.push_back(p.key);
        for (auto ph : placeholders) {
            for (auto& c : ph) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
            EXPECT_EQ(folded.find(ph), std::string::npos) << U(model) << ": " << ph << " left";
        }
        auto entries = catalog::ReadParamsMemo(tel.FieldAsText("PARAMS"), N);
        ASSERT_TRUE(entries);
        for (const auto& e : *entries)
            if (templ.find(catalog::Param(e.Id).key) != std::string::npos) {
                EXPECT_NE(page.find(e.Value), std::string::npos) << U(model) << " " << e.Id;
            }
        EXPECT_EQ(ReadFile(catalog::PhotoFilePath(folder, tel.FieldAsText("FIRM"), model)), tel.FieldAsText("FOTOGRAFY"));
    }
}

TEST_F(DemoCatalog, ModelPagesRenderWithoutAPlaceholderLeft) {
    RenderAll(tel, pars, dir.path(), TemplateWithEveryPlaceholder());
}

TEST_F(DemoCatalog, ModelPagesOfTheInstalledTemplateRenderWithoutAPlaceholderLeft) {
    const fs::path installed = fs::path(SILVAR_SOURCE_DIR) / "data/main/template.htm";
    if (!fs::is_regular_file(installed)) GTEST_SKIP() << "no data/main/template.htm yet";
    RenderAll(tel, pars, dir.path(), ReadFile(installed.string()));
}

// ---- sample search profiles

std::vector<fs::path> Profiles() {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(fs::path(SILVAR_SOURCE_DIR) / "data/userprofile"))
        if (e.path().extension() == ".fpf") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(SampleProfiles, AreWindows1251InitialisationFilesWithCrLf) {
    auto profiles = Profiles();
    ASSERT_GE(profiles.size(), 2u);
    for (const auto& path : profiles) {
        const std::string bytes = ReadFile(path.string());
        SCOPED_TRACE(path.filename().string());
        // Windows-1251, not UTF-8: every byte above ASCII is a Russian letter
        // of the code page (UTF-8 would bring its 0x80-0xBF trail bytes).
        bool hasCyrillic = false;
        for (unsigned char c : bytes) {
            const bool russian = c >= 0xC0 || c == 0xA8 || c == 0xB8;
            EXPECT_TRUE(c < 0x80 || russian) << "byte " << int(c);
            EXPECT_NE(c, 0);
            hasCyrillic |= russian;
        }
        EXPECT_TRUE(hasCyrillic);
        // every line ends in CR LF, the last one too
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
            }
            if (bytes[i] == '\r') {
                EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "bare CR at " << i;
            }
        }
        // the section line, then UPI<n>=<criterion> in ascending n
        std::vector<std::string> lines;
        for (size_t at = 0; at < bytes.size();) {
            size_t end = bytes.find("\r\n", at);
            lines.push_back(bytes.substr(at, end - at));
            at = end + 2;
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], "[UserProfInfo]");
        int last = -1;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::string& l = lines[i];
            ASSERT_EQ(l.rfind("UPI", 0), 0u) << l;
            size_t eq = l.find('=');
            ASSERT_NE(eq, std::string::npos) << l;
            const std::string num = l.substr(3, eq - 3);
            ASSERT_FALSE(num.empty());
            EXPECT_TRUE(num == "0" || num[0] != '0') << l;
            const int n = std::stoi(num);
            EXPECT_GT(n, last) << "entries in ascending parameter order";
            EXPECT_LT(n, N);
            last = n;
            EXPECT_FALSE(l.substr(eq + 1).empty());
        }
    }
}

// Each profile loads into criteria that are items of the value lists and
// finds models, as the search's LIKE conditions over the memo do.
TEST_F(DemoCatalog, SampleProfilesFindModels) {
    auto records = Records();
    for (const auto& path : Profiles()) {
        SCOPED_TRACE(path.filename().string());
        IniFile ini(path.string());
        std::string where;
        std::vector<std::string> params;
        for (int n = 0; n < N; ++n) {
            const std::string criterion =
                ini.ReadString("UserProfInfo", "UPI" + std::to_string(n), "NONE");
            if (criterion == "NONE") continue;
            bool offered = false;
            for (const auto& r : records)
                offered |=
                    catalog::ReplaceAllNoCase(r.entries.at(n).Value, "&#215;", " x ") == criterion;
            EXPECT_TRUE(offered) << n << ": " << U(criterion) << " is in no value list";
            where += std::string(where.empty() ? "" : " AND ") + "PARAMS LIKE ?";
            params.push_back("%" + std::to_string(n) + ":" +
                             catalog::ReplaceAllNoCase(criterion, " x ", "&#215;") + "%");
        }
        ASSERT_FALSE(params.empty());
        db::Query q;
        q.SetDatabase(&db);
        q.SetSql("SELECT * FROM phones WHERE " + where, params);
        q.Open();
        EXPECT_GE(q.RecordCount(), 2) << "a profile should find a few models";
        EXPECT_LT(q.RecordCount(), tel.RecordCount()) << "and not all of them";
    }
}

}  // namespace
