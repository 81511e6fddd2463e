#include "catalog/model_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "catalog/tree_cache_writer.h"
#include "platform/dataset.h"
#include "support/temp_dir.h"

namespace silvar::catalog {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

// The tree as lines "<level tabs><text>", in tree order: easy to compare.
std::vector<std::string> Lines(const ModelTree& tree) {
    std::vector<std::string> out;
    tree.ForEachInTreeOrder([&](ModelTree::NodeId id) {
        out.push_back(std::string(static_cast<size_t>(tree.Level(id)), '\t').append(tree.Text(id)));
    });
    return out;
}

// A phones table with the given (FIRM, MODEL) records in this order.
class PhonesTable {
public:
    explicit PhonesTable(const std::vector<std::pair<std::string, std::string>>& records) {
        db::CreateTableFile(dir_ / "phones.db", PhonesTableDdl());
        db_.AddParam("PATH=" + dir_.path() + "/");
        db_.Connect();
        tel.SetDatabase(&db_);
        tel.SetTableName("phones.db");
        tel.Open();
        tel.StartTransaction();
        for (const auto& [firm, model] : records) {
            tel.Insert();
            tel.SetFieldText(kFirm, firm);
            tel.SetFieldText(kModel, model);
            tel.Post();
        }
        tel.Commit();
    }
    db::Table tel;

private:
    TempDir dir_;
    db::Database db_;
};

TEST(BuildModelTree, MakersInFirstRecordOrderModelsInRecordOrderNothingMerged) {
    PhonesTable t({{"Nokia", "3310"},
                   {"Siemens", "C35"},
                   {"Nokia", "8210"},
                   {"nokia", "3310"},   // differs only in letter case: its own maker
                   {"Siemens", "C35"},  // the same model twice: two nodes
                   {W("Сименс"), W("А50")}});
    for (MakerLookup lookup : {MakerLookup::Hashed, MakerLookup::LiteralScan}) {
        ModelTree tree;
        tree.Add(ModelTree::kRoot, "left over");
        BuildModelTree(tree, t.tel, lookup);
        EXPECT_EQ(Lines(tree),
                  (std::vector<std::string>{"Nokia", "\t3310", "\t8210", "Siemens", "\tC35",
                                            "\tC35", "nokia", "\t3310", W("Сименс"), W("\tА50")}));
        EXPECT_TRUE(t.tel.Eof());
    }
}

TEST(BuildModelTree, EmptyTableGivesEmptyTreeAndEmptyCache) {
    PhonesTable t({});
    ModelTree tree;
    BuildModelTree(tree, t.tel);
    EXPECT_TRUE(tree.Empty());
    EXPECT_EQ(ModelTreeCacheText(tree), "");
}

TEST(LocateModel, FindsTheRecordUnderItsOwnMaker) {
    PhonesTable t({{"A", "X"}, {"B", "X"}, {"B", "Y"}});
    ASSERT_TRUE(LocateModel(t.tel, "B", "X"));
    EXPECT_EQ(t.tel.FieldAsText(kFirm), "B");
    ASSERT_TRUE(LocateModel(t.tel, "A", "X"));
    EXPECT_EQ(t.tel.FieldAsText(kFirm), "A");
    EXPECT_FALSE(LocateModel(t.tel, "A", "Y"));
    EXPECT_FALSE(LocateModel(t.tel, "b", "X"));
}

TEST(ModelTreeCache, WritesTabLevelsAndCrLfAfterEveryLineAndReadsItBack) {
    TempDir dir;
    ModelTree tree;
    ModelTreeBuilder builder(tree);
    builder.Add(W("Моторола"), "V50");
    builder.Add("Nokia", "3310");
    builder.Add(W("Моторола"), W("Т191"));
    const std::string path = dir / "phones.cfg";
    SaveModelTreeCache(tree, path);
    EXPECT_EQ(ReadFile(path), W("Моторола\r\n\tV50\r\n\tТ191\r\nNokia\r\n\t3310\r\n"));
    // Nothing but the cache itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

    ModelTree back;
    LoadModelTreeCache(back, path);
    EXPECT_EQ(Lines(back), Lines(tree));
    EXPECT_TRUE(back.IsModel(back.Children(back.TopLevel()[0])[1]));
}

TEST(ModelTreeCache, SaveReplacesAnOlderFileWhole) {
    TempDir dir;
    const std::string path = dir / "phones.cfg";
    WriteFile(path, std::string(10000, 'x'));
    ModelTree tree;
    ModelTreeBuilder(tree).Add("A", "B");
    SaveModelTreeCache(tree, path);
    EXPECT_EQ(ReadFile(path), "A\r\n\tB\r\n");
}

// Written in the background: the newest of quick saves is what stands at the
// end, whole (no temporary file left beside it); a removal drops what is
// queued and leaves no cache, whatever was under way; a failed write reaches
// the sink with the file's name.
TEST(ModelTreeCache, BackgroundSavesKeepTheNewestAndARemovalLeavesNone) {
    TempDir dir;
    const std::string path = dir / "phones.cfg";
    std::vector<std::string> failures;
    std::mutex lock;
    catalog::SetTreeCacheWriteErrorSink([&](const std::string& message) {
        std::lock_guard guard(lock);
        failures.push_back(message);
    });
    ModelTree tree;
    ModelTreeBuilder builder(tree);
    const std::string big(60000, 'm');
    for (int i = 0; i < 20; ++i) {
        builder.Add("A", big + std::to_string(i));
        SaveModelTreeCacheInBackground(tree, path);
    }
    WaitForTreeCacheWrites();
    EXPECT_EQ(ReadFile(path), ModelTreeCacheText(tree));
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u);

    for (int round = 0; round < 5; ++round) {
        builder.Add("B", big);
        SaveModelTreeCacheInBackground(tree, path);
        SaveModelTreeCacheInBackground(tree, path);
        RemoveTreeCache(path);
        EXPECT_FALSE(fs::exists(path)) << round;
        WaitForTreeCacheWrites();
        EXPECT_FALSE(fs::exists(path)) << round;
    }

    SaveModelTreeCacheInBackground(tree, dir / "nope/phones.cfg");
    WaitForTreeCacheWrites();
    catalog::SetTreeCacheWriteErrorSink({});
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("nope/phones.cfg"), std::string::npos) << failures[0];
}

TEST(ModelTreeCache, SaveIntoAMissingFolderFailsWithTheFileName) {
    TempDir dir;
    ModelTree tree;
    try {
        SaveModelTreeCache(tree, dir / "nope/phones.cfg");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nope/phones.cfg"), std::string::npos) << e.what();
    }
}

TEST(ModelTreeCache, ReadingCases) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"CR LF", "A\r\n\t1\r\n\t2\r\nB\r\n\t3\r\n", {"A", "\t1", "\t2", "B", "\t3"}},
        {"LF", "A\n\t1\nB\n", {"A", "\t1", "B"}},
        {"CR", "A\r\t1\rB\r", {"A", "\t1", "B"}},
        {"mixed, no final break", "A\r\t1\n\t2\r\nB", {"A", "\t1", "\t2", "B"}},
        {"LF CR is two breaks", "A\n\r\t1\n", {"A", "", "\t1"}},
        {"blanks count as levels", "A\n 1\n \t2\n\t 3\n", {"A", "\t1", "\t\t2", "\t\t3"}},
        {"first line is top level whatever its count", "\t\tA\n\t1\n", {"A", "\t1"}},
        {"shallower goes back to the ancestor's level",
         "A\n\t1\n\t\tx\n\t\t\ty\n\t2\nB\n",
         {"A", "\t1", "\t\tx", "\t\t\ty", "\t2", "B"}},
        {"empty file", "", {}},
        {"empty line is an empty top-level node", "A\r\n\r\nB\r\n", {"A", "", "B"}},
    };
    for (const Case& c : cases) {
        ModelTree tree;
        ParseModelTreeCache(tree, c.bytes);
        EXPECT_EQ(Lines(tree), c.lines) << c.name;
    }
}

TEST(ModelTreeCache, TwoLevelsDeeperIsAnErrorAndKeepsTheNodesBefore) {
    ModelTree tree;
    tree.Add(ModelTree::kRoot, "stale");
    try {
        ParseModelTreeCache(tree, "A\r\n\t1\r\nB\r\n\t\tdeep\r\n\t2\r\n");
        FAIL() << "no error";
    } catch (const TreeLevelError& e) {
        EXPECT_NE(std::string(e.what()).find("deep"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("(2)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Lines(tree), (std::vector<std::string>{"A", "\t1", "B"}));
}

TEST(ModelTreeCache, TextsThatBeginWithBlanksDoNotSurviveAReload) {
    ModelTree tree;
    ModelTreeBuilder builder(tree);
    builder.Add("A", "1");
    builder.Add(" B", "2");  // read back as a model of A
    ModelTree back;
    ParseModelTreeCache(back, ModelTreeCacheText(tree));
    EXPECT_EQ(Lines(back), (std::vector<std::string>{"A", "\t1", "\tB", "\t2"}));

    builder.Add("C", " 3");  // two levels below C: the cache no longer reads
    EXPECT_THROW(ParseModelTreeCache(back, ModelTreeCacheText(tree)), TreeLevelError);
}

TEST(ModelTreeCache, TreeCacheCanHoldTheTextsThatReadBackUnchanged) {
    const std::pair<std::string, bool> cases[] = {
        {"Nokia", true},        {"3310 i", true}, {"", true},      {"A\tB", true},    {" B", false},
        {"\tB", false},         {"B\r", false},   {"B\nC", false}, {"B\r\nC", false}, {"B ", true},
        {"\xc0\xe1\xe2", true},
    };
    for (const auto& [text, holds] : cases) {
        EXPECT_EQ(TreeCacheCanHold(text), holds) << text;
        if (!holds || text.empty()) continue;
        // What it says it holds reads back as written, under a maker.
        ModelTree tree;
        ModelTreeBuilder(tree).Add("M", text);
        ModelTree back;
        ParseModelTreeCache(back, ModelTreeCacheText(tree));
        EXPECT_EQ(Lines(back), (std::vector<std::string>{"M", "\t" + text}));
    }
}

TEST(ModelTreeCache, MissingFileIsAnError) {
    TempDir dir;
    ModelTree tree;
    EXPECT_THROW(LoadModelTreeCache(tree, dir / "phones.cfg"), Error);
}

// A folder in the cache's place (or a read error) is told with the file's
// name and the system's reason, never as a library's exception name.
TEST(ModelTreeCache, AFolderNamedLikeTheCacheGivesAMessageNamingIt) {
    TempDir dir;
    const std::string path = dir / "phones.cfg";
    std::filesystem::create_directories(path);
    ModelTree tree;
    try {
        LoadModelTreeCache(tree, path);
        FAIL() << "no error";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_NE(text.find("Не удаётся прочитать файл"), std::string::npos) << text;
    }
}

// The refusal names the first record whose maker or model the cache cannot
// hold, counting records as the tree was built from them.
TEST(ModelTreeCache, TheRefusalNamesTheRecordThatHoldsTheName) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> records;
        std::string expected;  // part of the message; empty: no refusal
    };
    const Case cases[] = {
        {{{"A", "1"}, {"B", "2"}}, ""},
        {{{"A", "1"}, {"A", "2\n"}}, "Запись 2 (фирма \"A\", модель \"2<LF>\")"},
        {{{"A", "1"}, {"B", "2"}, {" C", "3"}}, "Запись 3 (фирма \" C\", модель \"3\")"},
        {{{"A", "\t1"}}, "Запись 1 (фирма \"A\", модель \"<TAB>1\")"},
    };
    for (const Case& c : cases) {
        ModelTree tree;
        ModelTreeBuilder builder(tree);
        for (const auto& [firm, model] : c.records) builder.Add(firm, model);
        const std::string refusal = TreeCacheRefusal(tree);
        if (c.expected.empty())
            EXPECT_EQ(refusal, "");
        else
            EXPECT_NE(refusal.find(c.expected), std::string::npos) << refusal;
    }
}

TEST(ModelTree, MakerExpandText) {
    EXPECT_EQ(MakerExpandText("Nokia", 3, 10),
              program::RightsNotice() + W("  ::  Моделей фирмы Nokia - 3  ::  Всего - 10"));
}

}  // namespace
}  // namespace silvar::catalog
