// Installing a staged update into a real catalog and undoing it, without a
// display: the merge and its counts, the files of main/ and info/, a second
// install that changes nothing, undo back to the very records and files,
// every kind of update that must install nothing, and installs cut off by
// kill -9 at several points, each leaving the old or the new catalog whole,
// and undos cut off the same way that run again to the old catalog.
#include "update/update_install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "catalog/gif_writer.h"
#include "catalog/memo.h"
#include "catalog/model_tree.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog_builder.h"
#include "paradox_writer.h"
#include "platform/dataset.h"
#include "platform/sql_file.h"
#include "platform/text.h"
#include "search/search_index.h"
#include "support/temp_dir.h"
#include "update_maker.h"

namespace silvar::update {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

std::string Gif(uint32_t colour, int size = 4) {
    std::vector<uint32_t> argb(static_cast<size_t>(size * size), 0xff000000u | colour);
    return photo::EncodeGif(photo::Quantize(size, size, argb.data(), static_cast<size_t>(size)));
}

std::string Memo(const std::string& first) {
    std::vector<std::string> v(catalog::kParamCount);
    v[0] = first;
    return catalog::WriteParamsMemo(catalog::kParamCount, v);
}

// Every record as (rowid, FIRM, MODEL, PARAMS, FOTOGRAFY) in rowid order.
using Rows = std::vector<std::vector<std::string>>;
Rows Dump(const std::string& phones) {
    db::SqlFile f(phones, true);
    db::SqlStatement all(f,
                         "SELECT rowid, FIRM, MODEL, PARAMS, FOTOGRAFY FROM phones ORDER BY rowid");
    Rows rows;
    while (all.Step()) {
        std::vector<std::string> r{std::to_string(all.Int(0))};
        for (int c = 1; c < 5; ++c) r.emplace_back(all.Bytes(c));
        rows.push_back(std::move(r));
    }
    return rows;
}

// Runs work in a child process killed (SIGKILL) as it reaches the step at;
// true when the child died of that signal there.
bool KilledAt(InstallStep at, const std::function<void(const InstallObserver&)>& work) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        try {
            work([at](InstallStep s) {
                if (s == at) kill(getpid(), SIGKILL);
            });
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
           WTERMSIG(status) == SIGKILL;
}

class InstallTest : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directories(program_ + "/main");
        catalog_builder::WriteCatalogTables(
            {{W("Nokia"), "3310", Values("GSM 900"), Gif(0x101010)},
             {W("Nokia"), "6610", Values("GSM 900/1800"), Gif(0x202020)},
             {W("Сименс"), "C55", Values("GSM 900"), Gif(0x303030)}},
            program_ + "/system");
        WriteFile(program_ + "/main/template.htm", "old template");
        WriteFile(program_ + "/main/index.htm", "old start");
        oldRows_ = Dump(Phones());
    }
    static std::vector<std::string> Values(const std::string& first) {
        std::vector<std::string> v(catalog::kParamCount);
        v[0] = first;
        return v;
    }
    std::string Phones() const { return program_ + "/system/phones.db"; }

    // The staged table: FIRM, MODEL, PARAMS, FOTOGRAFY rows as given.
    void Stage(const std::vector<px::Row>& rows) {
        using namespace px;
        fs::create_directories(staging_);
        WriteTable(staging_ + "/update.db", staging_ + "/update.mb",
                   {{"FIRM", type::kAlpha, 255},
                    {"MODEL", type::kAlpha, 255},
                    {"PARAMS", type::kMemo, 20},
                    {"FOTOGRAFY", type::kBlob, 10}},
                   rows);
    }
    static px::Row Record(const std::string& firm, const std::string& model,
                          const std::string& memo,
                          std::optional<std::string> photo = std::nullopt) {
        px::Row r(4);
        r[0].emplace(px::Text{firm});
        r[1].emplace(px::Text{model});
        r[2].emplace(px::Text{memo});
        if (photo) r[3].emplace(px::Bytes{*photo});
        return r;
    }
    // The usual update: 6610 changes with a new photo, C55 changes its values
    // only, a new model; the template replaced and an info page added.
    void StageUsual() {
        Stage({Record(W("Nokia"), "6610", Memo("GSM 900/1800/1900"), Gif(0x00ff00)),
               Record(W("Сименс"), "C55", Memo(W("GSM 900, новая прошивка"))),
               Record(W("Сименс"), "SX1", Memo("GSM 900/1800"), Gif(0x0000ff))});
        fs::create_directories(staging_ + "/main");
        fs::create_directories(staging_ + "/info");
        WriteFile(staging_ + "/main/template.htm", "new template");
        WriteFile(staging_ + "/main/index.htm", "old start");  // the same: not replaced
        WriteFile(staging_ + "/info/news.htm", "news");
    }
    InstallReport Install(const InstallObserver& observer = {}) {
        return InstallUpdate(program_, ReadStagedUpdate(staging_), observer, options_);
    }

    TempDir dir_;
    std::string program_ = dir_ / "program";
    std::string staging_ = dir_ / "program/update";
    Rows oldRows_;
    InstallOptions options_;
};

// Both kinds of backup: the catalog copied whole, and (for a catalog too
// large to copy in time) the changed records alone.
class BackupKindTest : public InstallTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        if (!GetParam()) options_.wholeCopyUpTo = 0;
    }
};
INSTANTIATE_TEST_SUITE_P(WholeCopyAndRecords, BackupKindTest, ::testing::Bool());

// The search index beside the catalog, loaded through a table as the search
// loads it; nullopt when it does not describe the catalog file.
std::optional<search::SearchIndex> LoadIndex(const std::string& program) {
    db::Database database;
    database.AddParam("PATH=" + program + "/system");
    database.Connect();
    db::Table tel;
    tel.SetDatabase(&database);
    tel.SetTableName("phones.db");
    tel.Open();
    return search::SearchIndex::Load(program + "/system/search.idx", program + "/system/phones.db",
                                     tel, catalog::kParamCount);
}

std::vector<std::string> Found(const search::SearchIndex& index, const std::string& value) {
    std::vector<std::string> models;
    if (auto found = index.Find({{0, value}}))
        for (uint32_t r : *found) models.push_back(index.Model(r));
    return models;
}

TEST_P(BackupKindTest, MergesReplacesFilesAndUndoBringsEverythingBack) {
    StageUsual();
    // An index kept for the old catalog is brought up to date by the install.
    search::SearchIndex::BuildFromFile(Phones(), catalog::kParamCount)
        ->Save(program_ + "/system/search.idx", Phones());
    // So is the tree of the cache: the new model is added to it.
    WriteFile(program_ + "/system/phones.cfg",
              W("Nokia\r\n\t3310\r\n\t6610\r\nСименс\r\n\tC55\r\n"));
    const std::string oldPhoto6610 = oldRows_[1][4], oldPhotoC55 = oldRows_[2][4];
    const InstallReport r = Install();
    EXPECT_FALSE(r.alreadyInstalled);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.changed, 2);
    EXPECT_EQ(r.filesReplaced, 1);
    EXPECT_EQ(r.filesAdded, 1);
    EXPECT_EQ(InstallLogLines(r),
              (std::vector<std::string>{"Добавлено моделей: 1", "Изменено моделей: 2",
                                        "Заменено файлов: 1, новых файлов: 1"}));
    const Rows rows = Dump(Phones());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], oldRows_[0]);
    EXPECT_EQ(rows[1][3], Memo("GSM 900/1800/1900"));
    EXPECT_EQ(rows[1][4], Gif(0x00ff00));
    EXPECT_NE(rows[1][4], oldPhoto6610);
    EXPECT_EQ(rows[2][3], text::Cp1251ToUtf8(Memo(W("GSM 900, новая прошивка"))));
    EXPECT_EQ(rows[2][4], oldPhotoC55) << "no photo in the update: the old one stays";
    EXPECT_EQ(rows[3][1], "Сименс");
    EXPECT_EQ(rows[3][2], "SX1");
    EXPECT_EQ(ReadFile(program_ + "/main/template.htm"), "new template");
    EXPECT_EQ(ReadFile(program_ + "/info/news.htm"), "news");
    // The tree cache and the tree given back describe the new catalog.
    ASSERT_TRUE(r.tree);
    EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"), catalog::ModelTreeCacheText(*r.tree));
    EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"),
              W("Nokia\r\n\t3310\r\n\t6610\r\nСименс\r\n\tC55\r\n\tSX1\r\n"));
    {
        auto index = LoadIndex(program_);
        ASSERT_TRUE(index) << "the index describes the new catalog file";
        EXPECT_EQ(index->RecordCount(), 4u);
        EXPECT_EQ(Found(*index, "GSM 900/1800/1900"), std::vector<std::string>{"6610"});
        EXPECT_EQ(Found(*index, W("GSM 900, новая")), std::vector<std::string>{"C55"});
        EXPECT_EQ(Found(*index, "GSM 900/1800"), (std::vector<std::string>{"6610", "SX1"}));
        EXPECT_EQ(Found(*index, "GSM"), (std::vector<std::string>{"3310", "6610", "C55", "SX1"}));
    }
    EXPECT_TRUE(CanUndoUpdate(program_));
    EXPECT_EQ(fs::exists(program_ + "/system/update-backup/phones.db"), GetParam());

    // The same update again: nothing changes, the backup stays the first one's.
    const auto stamp = fs::last_write_time(Phones());
    const InstallReport again = Install();
    EXPECT_TRUE(again.alreadyInstalled);
    EXPECT_EQ(
        InstallLogLines(again),
        std::vector<std::string>{"Обновление уже установлено: каталог и файлы не изменились."});
    EXPECT_EQ(fs::last_write_time(Phones()), stamp);
    EXPECT_EQ(Dump(Phones()), rows);

    const UndoReport u = UndoLastUpdate(program_);
    EXPECT_EQ(Dump(Phones()), oldRows_);
    EXPECT_EQ(u.filesRestored, 1);
    EXPECT_EQ(u.filesRemoved, 1);
    EXPECT_EQ(ReadFile(program_ + "/main/template.htm"), "old template");
    EXPECT_FALSE(fs::exists(program_ + "/info/news.htm"));
    EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"),
              W("Nokia\r\n\t3310\r\n\t6610\r\nСименс\r\n\tC55\r\n"));
    EXPECT_FALSE(CanUndoUpdate(program_));
    {
        auto index = LoadIndex(program_);
        ASSERT_TRUE(index);
        EXPECT_EQ(Found(*index, "GSM 900/1800"), std::vector<std::string>{"6610"});
    }
    EXPECT_THROW(UndoLastUpdate(program_), Error);
    EXPECT_EQ(db::SqlFile(Phones()).IntegrityCheck(), "ok");
}

// More records than the table remembers posts of: the index kept beside the
// catalog still ends up as a build over the new catalog would be.
TEST_P(BackupKindTest, LargeUpdateKeepsTheIndexExact) {
    search::SearchIndex::BuildFromFile(Phones(), catalog::kParamCount)
        ->Save(program_ + "/system/search.idx", Phones());
    std::vector<px::Row> rows{Record(W("Nokia"), "6610", Memo("GSM 1900"))};
    for (int i = 0; i < 5000; ++i)
        rows.push_back(
            Record(W("Сименс"), "S" + std::to_string(i), Memo("GSM " + std::to_string(i % 7))));
    Stage(rows);
    Install();
    auto index = LoadIndex(program_);
    ASSERT_TRUE(index);
    const auto built = search::SearchIndex::BuildFromFile(Phones(), catalog::kParamCount);
    ASSERT_TRUE(built);
    EXPECT_EQ(index->RecordCount(), 5003u);
    for (const std::string v : {"GSM 1900", "GSM 3", "GSM 900", "GSM"})
        EXPECT_EQ(Found(*index, v), Found(*built, v)) << v;
    EXPECT_EQ(index->ListValues(0), built->ListValues(0));
    UndoLastUpdate(program_);
    EXPECT_EQ(Dump(Phones()), oldRows_);
    index = LoadIndex(program_);
    ASSERT_TRUE(index);
    EXPECT_EQ(index->RecordCount(), 3u);
    EXPECT_EQ(Found(*index, "GSM"), (std::vector<std::string>{"3310", "6610", "C55"}));
    // The index the undo wrote is what a build over the old catalog gives.
    const auto rebuilt = search::SearchIndex::BuildFromFile(Phones(), catalog::kParamCount);
    ASSERT_TRUE(rebuilt);
    for (const std::string v : {"GSM 1900", "GSM 3", "GSM 900/1800", "GSM"})
        EXPECT_EQ(Found(*index, v), Found(*rebuilt, v)) << v;
    EXPECT_EQ(index->ListValues(0), rebuilt->ListValues(0));
    EXPECT_EQ(index->ListMakers(), rebuilt->ListMakers());
}

// An edit after the install (another record's parameters) stays through the
// undo, which then brings the search index kept beside the catalog up to
// date by reading what it wrote, and builds the tree from the table.
TEST_P(BackupKindTest, UndoAfterALaterEditKeepsItAndAnExactIndex) {
    StageUsual();
    Install();
    {
        db::SqlFile f(Phones());
        db::SqlStatement edit(f, "UPDATE phones SET PARAMS=? WHERE MODEL='3310'");
        edit.BindText(1, Memo("AMPS")).Step();
    }
    search::SearchIndex::BuildFromFile(Phones(), catalog::kParamCount)
        ->Save(program_ + "/system/search.idx", Phones());
    UndoLastUpdate(program_);
    Rows expected = oldRows_;
    if (GetParam()) {
        // The whole copy gives back the very catalog: the later edit goes too.
        EXPECT_EQ(Dump(Phones()), expected);
    } else {
        expected[0][3] = Memo("AMPS");
        EXPECT_EQ(Dump(Phones()), expected);
    }
    auto index = LoadIndex(program_);
    ASSERT_TRUE(index);
    const auto rebuilt = search::SearchIndex::BuildFromFile(Phones(), catalog::kParamCount);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(index->RecordCount(), 3u);
    for (const std::string v : {"AMPS", "GSM 900/1800/1900", "GSM 900/1800", "GSM"})
        EXPECT_EQ(Found(*index, v), Found(*rebuilt, v)) << v;
    EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"),
              W("Nokia\r\n\t3310\r\n\t6610\r\nСименс\r\n\tC55\r\n"));
}

// Undo gives back a value the catalog held as NULL as NULL, not as an empty
// one: a photo the update adds, parameters it sets.
TEST_P(BackupKindTest, UndoGivesBackNullValuesAsNull) {
    {
        db::SqlFile f(Phones());
        f.Exec("UPDATE phones SET FOTOGRAFY=NULL WHERE MODEL='6610'");
        f.Exec("UPDATE phones SET PARAMS=NULL WHERE MODEL='C55'");
    }
    auto nulls = [&] {
        db::SqlFile f(Phones(), true);
        db::SqlStatement q(f,
                           "SELECT group_concat(MODEL) FROM phones WHERE FOTOGRAFY IS NULL OR "
                           "PARAMS IS NULL");
        q.Step();
        return std::string(q.Bytes(0));
    };
    ASSERT_EQ(nulls(), "6610,C55");
    StageUsual();
    Install();
    EXPECT_EQ(nulls(), "");
    UndoLastUpdate(program_);
    EXPECT_EQ(nulls(), "6610,C55");
}

// What must install nothing: the message names the record or file and why,
// and the catalog, the files and the backup stay as they were.
TEST_F(InstallTest, RefusedUpdatesInstallNothing) {
    struct Case {
        const char* what;
        std::function<void(InstallTest&)> stage;
        std::string expected;  // a part of the message
    };
    const std::string tooLong(120, 'x');
    const std::vector<Case> cases = {
        {"slash in a model",
         [](InstallTest& t) {
             t.Stage({Record("Nokia", "ok", Memo("a")), Record("Nokia", "../../evil", Memo("a"))});
         },
         "запись 2 (фирма «Nokia», модель «../../evil»): Поле «Модель»"},
        {"line break in a maker",
         [](InstallTest& t) { t.Stage({Record("No\r\nkia", "1100", Memo("a"))}); },
         "запись 1 (фирма «No??kia», модель «1100»): Поле «Производитель»: название не может "
         "содержать перевод строки"},
        {"blank at the start",
         [](InstallTest& t) { t.Stage({Record("Nokia", " 1100", Memo("a"))}); },
         "не может начинаться с пробела"},
        {"too long for a file name",
         [tooLong](InstallTest& t) {
             t.Stage({Record("Nokia", W("я") + tooLong + tooLong, Memo("a"))});
         },
         "длиннее, чем может быть имя файла"},
        {"empty model", [](InstallTest& t) { t.Stage({Record("Nokia", "", Memo("a"))}); },
         "«Модель» не заполнено"},
        {"memo that does not decode",
         [](InstallTest& t) { t.Stage({Record("Nokia", "1100", "0:a|1:b|")}); },
         "запись 1 (фирма «Nokia», модель «1100»): параметры (поле PARAMS) записаны с ошибкой"},
        {"photo that is no picture",
         [](InstallTest& t) {
             t.Stage(
                 {Record("Nokia", "1100", Memo("a"), std::string("<html>not a picture</html>"))});
         },
         "не в формате GIF"},
        {"photo that breaks off",
         [](InstallTest& t) {
             const std::string gif = Gif(0x123456, 32);
             t.Stage({Record("Nokia", "1100", Memo("a"), gif.substr(0, gif.size() / 2))});
         },
         "неполная"},
        {"the same model twice",
         [](InstallTest& t) {
             t.Stage({Record("Nokia", "1100", Memo("a")), Record("Nokia", "1100", Memo("b"))});
         },
         "запись 2 (фирма «Nokia», модель «1100»): та же фирма и модель уже есть в записи 1"},
        {"missing update.mb",
         [](InstallTest& t) {
             t.Stage({Record("Nokia", "1100", Memo("a"))});
             fs::remove(t.staging_ + "/update.mb");
         },
         "нет файла " + std::string(dir_.path()) + "/program/update/update.mb"},
        {"damaged update.db",
         [](InstallTest& t) {
             t.Stage({Record("Nokia", "1100", Memo("a"))});
             std::string bytes = ReadFile(t.staging_ + "/update.db");
             WriteFile(t.staging_ + "/update.db", bytes.substr(0, bytes.size() / 2 + 100));
         },
         "update.db"},
        {"not a table at all",
         [](InstallTest& t) {
             fs::create_directories(t.staging_);
             WriteFile(t.staging_ + "/update.db", std::string(300, 'd'));
             WriteFile(t.staging_ + "/update.mb", "mb");
         },
         "update.db"},
        {"hostile file name in main",
         [](InstallTest& t) {
             t.StageUsual();
             WriteFile(t.staging_ + "/main/bad\x01name.htm", "x");
         },
         "недопустимое имя файла «bad?name.htm»"},
        {"a link in main",
         [](InstallTest& t) {
             t.StageUsual();
             fs::create_symlink("/etc/passwd", t.staging_ + "/main/passwd");
         },
         "main/passwd в обновлении — не обычный файл"},
        {"a link in the program's main",
         [](InstallTest& t) {
             t.StageUsual();
             fs::remove(t.program_ + "/main/template.htm");
             fs::create_symlink(t.dir_ / "outside.htm", t.program_ + "/main/template.htm");
         },
         "не обычный файл, заменять его нельзя"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(staging_);
        c.stage(*this);
        const std::string before = ReadFile(Phones());
        std::vector<std::string> log;
        bool changed = false;
        InstallAfterFetch(
            program_, staging_, [&](const std::string& l) { log.push_back(l); },
            [&](const InstallReport&) { changed = true; });
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].rfind("Обновление не установлено: ", 0), 0u) << log[0];
        EXPECT_NE(log[0].find(c.expected), std::string::npos) << log[0];
        EXPECT_FALSE(changed);
        EXPECT_EQ(ReadFile(Phones()), before);
        EXPECT_FALSE(fs::exists(program_ + "/system/update-backup"));
        EXPECT_FALSE(fs::exists(program_ + "/info"));
        EXPECT_FALSE(fs::exists(dir_ / "outside.htm"));
        std::error_code ec;
        if (!fs::is_symlink(program_ + "/main/template.htm", ec)) {
            EXPECT_EQ(ReadFile(program_ + "/main/template.htm"), "old template");
        }
    }
}

// An install killed at each of its points: afterwards the catalog passes the
// engine's check and is the old one or the new one, the tree cache (when
// there is one) describes it, and installing again gives the new catalog.
TEST_P(BackupKindTest, KilledInstallLeavesTheOldOrTheNewCatalogWhole) {
    StageUsual();
    // The new catalog, from an install on a copy.
    const std::string reference = dir_ / "reference";
    fs::copy(program_, reference, fs::copy_options::recursive);
    InstallUpdate(reference, ReadStagedUpdate(reference + "/update"));
    const Rows newRows = Dump(reference + "/system/phones.db");
    const std::string original = dir_ / "original";
    fs::copy(program_, original, fs::copy_options::recursive);

    for (InstallStep at : {InstallStep::Checked, InstallStep::BackupWritten, InstallStep::Merging,
                           InstallStep::Merged, InstallStep::Committed, InstallStep::FileReplaced,
                           InstallStep::FilesReplaced, InstallStep::TreeWritten}) {
        SCOPED_TRACE(static_cast<int>(at));
        fs::remove_all(program_);
        fs::copy(original, program_, fs::copy_options::recursive);
        ASSERT_TRUE(KilledAt(at, [&](const InstallObserver& step) {
            InstallUpdate(program_, ReadStagedUpdate(staging_), step, options_);
        }));

        EXPECT_EQ(db::SqlFile(Phones()).IntegrityCheck(), "ok");
        const Rows rows = Dump(Phones());
        const bool isOld = rows == oldRows_, isNew = rows == newRows;
        EXPECT_TRUE(isOld || isNew);
        EXPECT_EQ(isNew, at >= InstallStep::Committed);
        // The next start: the tree from its cache, or from the table when
        // there is none, shows the catalog as it is.
        if (fs::exists(program_ + "/system/phones.cfg")) {
            catalog::ModelTree cached;
            catalog::LoadModelTreeCache(cached, program_ + "/system/phones.cfg");
            EXPECT_EQ(catalog::ModelTreeCacheText(cached),
                      ReadFile(reference + "/system/phones.cfg"));
            EXPECT_TRUE(isNew);
        }
        // Installing again finishes the job.
        Install();
        EXPECT_EQ(Dump(Phones()), newRows);
        EXPECT_EQ(ReadFile(program_ + "/main/template.htm"), "new template");
        EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"),
                  ReadFile(reference + "/system/phones.cfg"));
        // And undo gives the old catalog when the backup was made before the merge.
        UndoLastUpdate(program_);
        EXPECT_EQ(Dump(Phones()), oldRows_);
        EXPECT_EQ(ReadFile(program_ + "/main/template.htm"), "old template");
    }
}

// An undo killed at each of its points: afterwards the catalog passes the
// engine's check and is the new one (killed before the records went back) or
// the old one; the tree cache, when there is one, describes the catalog as it
// is; running the undo again (while it still has a backup) gives the old
// catalog, files and tree, and the search index left beside it is exact; and
// the update installs again cleanly after it.
TEST_P(BackupKindTest, KilledUndoRunsAgainToTheOldCatalog) {
    StageUsual();
    const std::string original = dir_ / "original";
    fs::copy(program_, original, fs::copy_options::recursive);
    // The old catalog's tree cache, as an install and undo leave it.
    Install();
    const Rows newRows = Dump(Phones());
    const std::string newTree = ReadFile(program_ + "/system/phones.cfg");
    UndoLastUpdate(program_);
    const std::string oldTree = ReadFile(program_ + "/system/phones.cfg");
    ASSERT_NE(oldTree, newTree);

    for (InstallStep at : {InstallStep::Checked, InstallStep::Committed,
                           InstallStep::FilesReplaced, InstallStep::TreeWritten}) {
        SCOPED_TRACE(static_cast<int>(at));
        fs::remove_all(program_);
        fs::copy(original, program_, fs::copy_options::recursive);
        Install();
        ASSERT_TRUE(KilledAt(at, [&](const InstallObserver& step) { UndoLastUpdate(program_, step); }));

        EXPECT_EQ(db::SqlFile(Phones()).IntegrityCheck(), "ok");
        const Rows rows = Dump(Phones());
        EXPECT_EQ(rows, at >= InstallStep::Committed ? oldRows_ : newRows);
        if (fs::exists(program_ + "/system/phones.cfg")) {
            EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"),
                      rows == oldRows_ ? oldTree : newTree);
        }
        // Run again: the undo finishes (or, cut off after it dropped its
        // backup, has nothing left to do and says so).
        if (CanUndoUpdate(program_)) {
            UndoLastUpdate(program_);
        } else {
            EXPECT_GE(at, InstallStep::TreeWritten);
            EXPECT_THROW(UndoLastUpdate(program_), Error);
        }
        EXPECT_FALSE(CanUndoUpdate(program_));
        EXPECT_EQ(db::SqlFile(Phones()).IntegrityCheck(), "ok");
        EXPECT_EQ(Dump(Phones()), oldRows_);
        EXPECT_EQ(ReadFile(program_ + "/main/template.htm"), "old template");
        EXPECT_EQ(ReadFile(program_ + "/main/index.htm"), "old start");
        EXPECT_FALSE(fs::exists(program_ + "/info/news.htm"));
        if (fs::exists(program_ + "/system/phones.cfg")) {
            EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"), oldTree);
        }
        if (auto index = LoadIndex(program_)) {
            EXPECT_EQ(index->RecordCount(), oldRows_.size());
            EXPECT_EQ(Found(*index, "GSM 900/1800/1900"), std::vector<std::string>{});
        }
        // The update installs again over the catalog the undo gave back.
        const InstallReport again = Install();
        EXPECT_FALSE(again.alreadyInstalled);
        EXPECT_EQ(Dump(Phones()), newRows);
        EXPECT_EQ(ReadFile(program_ + "/system/phones.cfg"), newTree);
        EXPECT_EQ(ReadFile(program_ + "/main/template.htm"), "new template");
    }
}

// The publisher's update from the difference of two catalogs holds exactly
// what differs, and installing it turns the old catalog's records into the new.
TEST_F(InstallTest, PublishersDifferenceTurnsTheOldCatalogIntoTheNew) {
    const std::string newSystem = dir_ / "new/system";
    catalog_builder::WriteCatalogTables(
        {{W("Nokia"), "3310", Values("GSM 900"), Gif(0x101010)},
         {W("Nokia"), "6610", Values("GSM 900/1800/1900"), Gif(0x202020)},
         {W("Сименс"), "C55", Values("GSM 900"), Gif(0x777777)},
         {W("Сименс"), "SX1", Values("GSM 900/1800"), Gif(0x0000ff)}},
        newSystem);
    const auto diff = catalog_builder::CatalogDifference(program_ + "/system", newSystem);
    ASSERT_EQ(diff.size(), 3u);
    EXPECT_EQ(diff[0].model, "6610");
    EXPECT_FALSE(diff[0].photo) << "the same photo is not sent again";
    EXPECT_EQ(diff[1].model, "C55");
    EXPECT_TRUE(diff[1].photo);
    catalog_builder::WriteUpdateFolder(staging_, diff, {});
    EXPECT_TRUE(fs::exists(staging_ + "/update.txt"));
    const InstallReport r = Install();
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.changed, 2);
    Rows got = Dump(Phones()), want = Dump(newSystem + "/phones.db");
    EXPECT_EQ(got, want);
    // A record the program would refuse is refused by the publisher already.
    EXPECT_THROW(catalog_builder::WriteUpdateFolder(
                     dir_ / "bad", {{"Nokia", "a/b", Memo("x"), std::nullopt}}, {}),
                 Error);
    EXPECT_FALSE(fs::exists(dir_ / "bad"));
}

}  // namespace
}  // namespace silvar::update
