// Which folder the program works in, and the user's own folder made from the
// installed one and kept up to date without overwriting what the user changed.
#include "app/program_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/user_folder.h"
#include "platform/errors.h"
#include "platform/sha256.h"
#include "support/temp_dir.h"

namespace silvar {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::WriteFile;

void Put(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    WriteFile(file.string(), bytes);
}

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(sha256::OfBytes(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256::OfBytes("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Two blocks: the padding spills into a second one.
    EXPECT_EQ(sha256::OfBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    TempDir dir;
    const std::string big(200000, 'x');
    WriteFile(dir / "f", big);
    EXPECT_EQ(sha256::OfFile(dir / "f"), sha256::OfBytes(big));
    EXPECT_THROW(sha256::OfFile(dir / "missing"), Error);
}

// A prefix with bin/silvar and share/silvar holding a catalog, a current
// directory with or without one, a home.
struct Places {
    TempDir root;
    std::string prefix = root / "usr";
    std::string exe = prefix + "/bin/silvar";
    std::string cwd = root / "cwd";
    std::string home = root / "home";
    Places() {
        Put(exe, "");
        Put(prefix + "/share/silvar/system/phones.db", "db");
        fs::create_directories(cwd);
    }
    program::StartPlace Place(std::vector<std::string> args = {}, std::string dataHome = {}) const {
        return {std::move(args), cwd, exe, std::move(dataHome), home};
    }
};

TEST(ChooseProgramFolder, TheRuleInItsOrder) {
    Places p;
    const std::string shared = fs::path(p.prefix + "/share/silvar").lexically_normal().string();
    // Installed, nothing else: the user's own folder, by XDG_DATA_HOME or HOME.
    auto c = program::ChooseProgramFolder(p.Place());
    EXPECT_EQ(c.source, program::FolderSource::PerUser);
    EXPECT_EQ(c.folder, p.home + "/.local/share/silvar");
    EXPECT_EQ(c.installed, shared);
    EXPECT_EQ(program::ChooseProgramFolder(p.Place({}, p.root / "data")).folder,
              p.root / "data/silvar");
    // A relative XDG_DATA_HOME is not valid and is ignored.
    EXPECT_EQ(program::ChooseProgramFolder(p.Place({}, "rel")).folder,
              p.home + "/.local/share/silvar");

    // A current directory holding a catalog wins over the user's folder.
    Put(p.cwd + "/system/phones.db", "db");
    c = program::ChooseProgramFolder(p.Place());
    EXPECT_EQ(c.source, program::FolderSource::CurrentDirectory);
    EXPECT_EQ(c.folder, p.cwd);

    // A folder on the command line wins over both; relative to the current directory.
    fs::create_directories(p.root / "other");
    c = program::ChooseProgramFolder(p.Place({p.root / "other"}));
    EXPECT_EQ(c.source, program::FolderSource::CommandLine);
    EXPECT_EQ(c.folder, p.root / "other");
    c = program::ChooseProgramFolder(p.Place({"../other"}));
    EXPECT_EQ(c.folder, p.root / "other");

    // Not installed (the build tree): the current directory, whatever it holds.
    fs::remove_all(p.prefix + "/share");
    fs::remove_all(p.cwd + "/system");
    c = program::ChooseProgramFolder(p.Place());
    EXPECT_EQ(c.source, program::FolderSource::Fallback);
    EXPECT_EQ(c.folder, p.cwd);
    EXPECT_EQ(c.installed, "");
}

TEST(ChooseProgramFolder, RefusesWhatItCannotUse) {
    Places p;
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"a", "b"}, "только одну папку программы"},
        {{"--geometry"}, "Неизвестный параметр: --geometry"},
        {{p.root / "nowhere"}, "Папка программы не найдена: " + (p.root / "nowhere")},
    };
    for (const auto& c : cases) {
        try {
            program::ChooseProgramFolder(p.Place(c.args));
            ADD_FAILURE() << c.message;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// An installed folder and the user's folder made from it.
struct Folders {
    TempDir root;
    fs::path installed = fs::path(root.path()) / "share/silvar";
    fs::path user = fs::path(root.path()) / "data/silvar";
    Folders() {
        Put(installed / "system/phones.db", "catalog 1");
        Put(installed / "system/pars.db", "pars 1");
        Put(installed / "main/template.htm", "template 1");
        Put(installed / "userprofile/a.fpf", "profile 1");
        Put(installed / "Drivers/BDE.exe", "#!/bin/sh\n");
        chmod((installed / "Drivers/BDE.exe").c_str(), 0755);
    }
    program::SyncReport Sync() {
        return program::SyncUserFolder(installed.string(), user.string());
    }
    std::string User(const std::string& rel) { return ReadFile((user / rel).string()); }
};

TEST(SyncUserFolder, FirstStartCopiesEverythingQuietly) {
    Folders f;
    const auto r = f.Sync();
    EXPECT_TRUE(r.created);
    EXPECT_TRUE(r.Quiet());
    EXPECT_EQ(f.User("system/phones.db"), "catalog 1");
    EXPECT_EQ(f.User("main/template.htm"), "template 1");
    EXPECT_EQ(f.User("userprofile/a.fpf"), "profile 1");
    EXPECT_TRUE(fs::is_directory(f.user / "main/img"));
    EXPECT_TRUE(fs::exists(f.user / program::kManifest));
    struct stat st {};
    ASSERT_EQ(stat((f.user / "Drivers/BDE.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "the engine installer must stay runnable";
    // Nothing new: the next start changes nothing, not even the manifest.
    const auto manifest = f.User(std::string(program::kManifest));
    const auto again = f.Sync();
    EXPECT_FALSE(again.created);
    EXPECT_TRUE(again.Quiet());
    EXPECT_EQ(f.User(std::string(program::kManifest)), manifest);
}

TEST(SyncUserFolder, UpgradeKeepsTheUsersChangesAndTellsWhatIsNew) {
    Folders f;
    f.Sync();
    // The user edits the template and the catalog; the tree cache is the program's.
    Put(f.user / "main/template.htm", "my template");
    Put(f.user / "system/phones.db", "my catalog");
    Put(f.user / "system/phones.cfg", "tree of my catalog");
    // A newer installation: every file changed, one added.
    Put(f.installed / "system/phones.db", "catalog 2");
    Put(f.installed / "main/template.htm", "template 2");
    Put(f.installed / "userprofile/a.fpf", "profile 2");
    Put(f.installed / "main/report.htm", "report 2");

    const auto r = f.Sync();
    EXPECT_FALSE(r.created);
    EXPECT_EQ(r.kept, (std::vector<std::string>{"main/template.htm", "system/phones.db"}));
    EXPECT_EQ(r.updated, (std::vector<std::string>{"userprofile/a.fpf"}));
    EXPECT_EQ(r.added, (std::vector<std::string>{"main/report.htm"}));
    EXPECT_EQ(f.User("main/template.htm"), "my template");
    EXPECT_EQ(f.User("system/phones.db"), "my catalog");
    EXPECT_EQ(f.User("system/phones.cfg"), "tree of my catalog");
    EXPECT_EQ(f.User("userprofile/a.fpf"), "profile 2");
    EXPECT_EQ(f.User("main/report.htm"), "report 2");

    const std::string text = program::UpgradeMessage(r, f.installed.string());
    for (const char* part :
         {"Установлена новая версия программы.", "Добавлены файлы:\n    main/report.htm",
          "Обновлены файлы, которые вы не меняли:\n    userprofile/a.fpf",
          "Ваши изменённые файлы оставлены как есть:\n    main/template.htm\n    system/phones.db"})
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    EXPECT_NE(text.find(f.installed.string()), std::string::npos);

    // Told once: the next start is quiet and still leaves the user's files.
    EXPECT_TRUE(f.Sync().Quiet());
    EXPECT_EQ(f.User("main/template.htm"), "my template");
    EXPECT_EQ(program::UpgradeMessage(f.Sync(), f.installed.string()), "");
}

TEST(SyncUserFolder, AnUnchangedCatalogIsReplacedWithItsCachesDropped) {
    Folders f;
    f.Sync();
    Put(f.user / "system/phones.cfg", "tree of catalog 1");
    Put(f.user / "system/search.idx", "index of catalog 1");
    Put(f.installed / "system/phones.db", "catalog 2");
    const auto r = f.Sync();
    EXPECT_EQ(r.updated, (std::vector<std::string>{"system/phones.db"}));
    EXPECT_EQ(f.User("system/phones.db"), "catalog 2");
    EXPECT_FALSE(fs::exists(f.user / "system/phones.cfg"));
    EXPECT_FALSE(fs::exists(f.user / "system/search.idx"));
}

TEST(SyncUserFolder, ADeletedFileStaysDeletedUntilANewerOneComes) {
    Folders f;
    f.Sync();
    fs::remove(f.user / "userprofile/a.fpf");
    EXPECT_TRUE(f.Sync().Quiet());
    EXPECT_FALSE(fs::exists(f.user / "userprofile/a.fpf"));
    Put(f.installed / "userprofile/a.fpf", "profile 2");
    const auto r = f.Sync();
    EXPECT_EQ(r.added, (std::vector<std::string>{"userprofile/a.fpf"}));
    EXPECT_EQ(f.User("userprofile/a.fpf"), "profile 2");
}

TEST(SyncUserFolder, AFolderThatExistedBeforeKeepsItsFiles) {
    Folders f;
    // Left by an earlier program: a template of its own and a file of its own.
    Put(f.user / "main/template.htm", "older own template");
    Put(f.user / "office-profile/x", "office");
    const auto r = f.Sync();
    EXPECT_TRUE(r.created);
    EXPECT_EQ(r.kept, (std::vector<std::string>{"main/template.htm"}));
    EXPECT_EQ(f.User("main/template.htm"), "older own template");
    EXPECT_EQ(f.User("office-profile/x"), "office");
    EXPECT_EQ(f.User("system/phones.db"), "catalog 1");
}

TEST(SyncUserFolder, AFolderThatCannotBeMadeIsNamed) {
    Folders f;
    Put(f.root / "file", "");
    try {
        program::SyncUserFolder(f.installed.string(), f.root / "file/silvar");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(f.root / "file/silvar"), std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace silvar
