// The update run against real FTP servers on 127.0.0.1: the log of every
// road through the run, the staging folder it fills, the paths it sends, the
// faults of the server and the network, hostile listings, abort and TLS.
// Every case also checks that nothing outside the staging folder changed and
// that a run that did not succeed leaves the staging folder as it was.
#include "update/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <regex>
#include <thread>

#include <unistd.h>

#include "support/temp_dir.h"
#include "update/ftp_servers.h"

namespace silvar::update {
namespace {

namespace fs = std::filesystem;
using silvar::testing::FtpServer;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;
using Lines = std::vector<std::string>;

// What the frame would show, recorded; safe to call from the run's thread.
class RecordingLog : public UpdateLog {
public:
    void ClearLog() override {
        std::lock_guard lock(m_);
        lines_.clear();
        ++clears;
    }
    void AddLine(const std::string& utf8) override {
        if (onLine) onLine(utf8);
        std::lock_guard lock(m_);
        lines_.push_back(utf8);
        cv_.notify_all();
    }
    void ReplaceLog(const std::vector<std::string>& cp1251Lines) override {
        std::lock_guard lock(m_);
        lines_ = cp1251Lines;
    }
    void ShowNoUpdateMessage(const std::function<bool()>&) override { ++messages; }
    void Progress(int percent) override {
        std::lock_guard lock(m_);
        progress.push_back(percent);
        cv_.notify_all();
    }

    // The log lines without their time prefix (each checked to have one).
    Lines Texts() {
        std::lock_guard lock(m_);
        static const std::regex prefix("^[ 12][0-9]:[0-5][0-9]:[0-5][0-9] \\| ");
        Lines out;
        for (const std::string& l : lines_)
            out.push_back(std::regex_search(l, prefix) ? l.substr(11) : "[raw] " + l);
        return out;
    }
    bool WaitForProgress(int atLeast) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::any_of(progress.begin(), progress.end(),
                               [&](int p) { return p >= atLeast && p < 100; });
        });
    }

    int messages = 0;
    int clears = 0;
    std::vector<int> progress;
    std::function<void(const std::string&)> onLine;  // called as each line comes

private:
    std::mutex m_;
    std::condition_variable cv_;
    Lines lines_;
};

const std::string kConnecting = "Подключение к серверу...";
const std::string kOk = "Успешно!";
const std::string kSearching = "Поиск обновления...";
const std::string kFound = "Обновление найдено!";
const std::string kInfo = "Информация об обновлении...";
const std::string kNoInfo = "Нет информации об обновлении.";
const std::string kDownloading = "Закачка обновления...";
const std::string kInstalling = "Установка обновления...";
const std::string kDisconnected = "Соединение разорвано!";
const std::string kNotNeeded = "Обновление не требуется!";
const std::string kMissingTable =
    "Ошибка: Нет необходимого файла на сервере. Обратитесь к разработчику!";
const std::string kInvalidHost =
    "Файловый сервер временно недоступен, либо неустановлено сетевое подключение!";
const std::string kNotConnected = "Соединение не установлено!";
// TLS "try" against a server without TLS.
const std::string kPlain =
    "Сервер не поддерживает шифрование (TLS): имя пользователя и пароль будут переданы "
    "открытым текстом.";
const std::string kSkipped = "Пропущен файл с недопустимым именем: ";

// Every file under the test's folder with the size and hash of its content,
// for "nothing else changed"; the staging folder and the server's side aside.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(e.path(), folder).string();
        if (rel.rfind("program/update", 0) == 0 || rel.rfind("server", 0) == 0) continue;
        if (!e.is_regular_file()) {
            files[rel] = "<dir>";
            continue;
        }
        const std::string content = ReadFile(e.path().string());
        files[rel] = std::to_string(content.size()) + ":" +
                     std::to_string(std::hash<std::string>{}(content));
    }
    return files;
}

class UpdateRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string why = FtpServer::MissingReason(); !why.empty())
            GTEST_SKIP() << "no FTP server for the update tests: " << why;
        fs::create_directories(program_);
        fs::create_directories(serverRoot_);
        // The program folder's own files, which a run must leave alone.
        fs::create_directories(program_ + "/system");
        WriteFile(program_ + "/system/phones.db", "catalog");
        WriteFile(dir_ / "outside.txt", "outside");
        settings_.host = "127.0.0.1";
        settings_.user = "silvar-user";
        settings_.timeoutSeconds = 3;
    }

    // Files under the server's folder "update".
    void Serve(const std::string& path, const std::string& content) {
        const std::string full = serverRoot_ + "/update/" + path;
        fs::create_directories(fs::path(full).parent_path());
        WriteFile(full, content);
    }
    void ServeFolder(const std::string& path) {
        fs::create_directories(serverRoot_ + "/update/" + path);
    }
    void ServeCompleteUpdate() {
        Serve("update1/update.txt", W("Обновление №1\r\nНовые модели\r\n"));
        Serve("update1/update.db", std::string(70000, 'd'));
        Serve("update1/update.mb", "memo");
        Serve("update1/main/template.htm", "<html>t</html>");
        Serve("update1/main/a b.gif", "GIF");
        ServeFolder("update1/main/sub");
        Serve("update1/info/readme.txt", "info");
    }

    void StartServer(std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--password", "secret"});
        server_ = std::make_unique<FtpServer>(serverRoot_, extra);
        settings_.port = server_->port();
        before_ = Snapshot(dir_.path());
    }

    // Runs on this thread; the error's text, or empty.
    std::string Run(const std::string& password = "secret") {
        UpdateRun run(program_, settings_, password, log_);
        try {
            run.Execute();
        } catch (const Error& e) {
            return e.what();
        }
        return {};
    }

    std::string Staged(const std::string& path) { return ReadFile(program_ + "/update/" + path); }
    bool StagedExists(const std::string& path) { return fs::exists(program_ + "/update/" + path); }
    // Every file of the staging folder with its content.
    std::map<std::string, std::string> StagingContent() {
        std::map<std::string, std::string> files;
        if (!fs::exists(program_ + "/update")) return files;
        for (const auto& e : fs::recursive_directory_iterator(program_ + "/update"))
            files[fs::relative(e.path(), program_ + "/update").string()] =
                e.is_regular_file() ? ReadFile(e.path().string()) : "<dir>";
        return files;
    }
    // An update of an earlier run in the staging folder.
    void StageEarlierUpdate() {
        fs::create_directories(program_ + "/update/main");
        WriteFile(program_ + "/update/update.txt", "earlier information");
        WriteFile(program_ + "/update/update.db", "earlier db");
        WriteFile(program_ + "/update/update.mb", "earlier mb");
        WriteFile(program_ + "/update/main/earlier.gif", "earlier picture");
    }
    // No temporary download file anywhere under the program folder, and no
    // folder of a run left beside the staging folder.
    void ExpectNoHalfFiles() {
        for (const auto& e : fs::recursive_directory_iterator(program_))
            EXPECT_EQ(e.path().filename().string().find(".silvar-download"), std::string::npos)
                << e.path();
        for (const auto& e : fs::directory_iterator(program_))
            EXPECT_NE(e.path().filename().string().rfind(RunFolderPrefix, 0), 0u) << e.path();
    }
    void ExpectNothingElseChanged() {
        EXPECT_EQ(Snapshot(dir_.path()), before_);
        ExpectNoHalfFiles();
    }
    bool Sent(const std::string& command) {
        const Lines c = server_->Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }

    TempDir dir_;
    std::string program_ = dir_ / "program";
    std::string serverRoot_ = dir_ / "server";
    UpdateSettings settings_;
    RecordingLog log_;
    std::unique_ptr<FtpServer> server_;
    std::map<std::string, std::string> before_;
};

TEST_F(UpdateRunTest, CompleteUpdateFillsTheStagingFolder) {
    ServeCompleteUpdate();
    StartServer();
    EXPECT_EQ(Run(), "");
    // The information text replaces the log, as stored, then ">".
    EXPECT_EQ(log_.Texts(), (Lines{"[raw] " + W("Обновление №1"), "[raw] " + W("Новые модели"),
                                   "[raw] >", kDownloading, kOk, kInstalling, kDisconnected}));
    EXPECT_EQ(log_.clears, 1);
    EXPECT_EQ(Staged("update.txt"), W("Обновление №1\r\nНовые модели\r\n"));
    EXPECT_EQ(Staged("update.db"), std::string(70000, 'd'));
    EXPECT_EQ(Staged("update.mb"), "memo");
    EXPECT_EQ(Staged("main/template.htm"), "<html>t</html>");
    EXPECT_EQ(Staged("main/a b.gif"), "GIF");
    EXPECT_EQ(Staged("info/readme.txt"), "info");
    // A folder inside "main" is not fetched.
    EXPECT_FALSE(StagedExists("main/sub"));
    EXPECT_FALSE(Sent("RETR sub"));
    // The paths as the client sends them, each from the login folder.
    for (const char* c : {"CWD update", "CWD update//update1", "CWD update//update1//main",
                          "CWD update//update1//info", "TYPE I", "RETR update.db", "QUIT"})
        EXPECT_TRUE(Sent(c)) << c;
    EXPECT_FALSE(Sent("PASS secret"));
    EXPECT_EQ(log_.progress.back(), 100);
    ExpectNothingElseChanged();
}

TEST_F(UpdateRunTest, NoUpdateFolderTellsTheUser) {
    ServeFolder("update2");
    StartServer();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(log_.messages, 1);
    EXPECT_EQ(log_.Texts(),
              (Lines{kConnecting, kPlain, kOk, kSearching, kNotNeeded, kDisconnected}));
    EXPECT_FALSE(fs::exists(program_ + "/update"));
    ExpectNothingElseChanged();
}

TEST_F(UpdateRunTest, UpdateWithoutInformationOrOptionalFolders) {
    Serve("update1/update.db", "db");
    Serve("update1/update.mb", "mb");
    StartServer();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(log_.Texts(), (Lines{kConnecting, kPlain, kOk, kSearching, kFound, kInfo, kNoInfo,
                                   kDownloading, kOk, kInstalling, kDisconnected}));
    EXPECT_EQ(Staged("update.db"), "db");
    EXPECT_FALSE(StagedExists("main"));
    ExpectNothingElseChanged();
}

// The table is fetched, the memo file is missing: the run stops, and the
// staging folder keeps the earlier update whole, not the new table beside the
// earlier memo file.
TEST_F(UpdateRunTest, TableWithoutMemoFileStopsAfterTheTable) {
    Serve("update1/update.db", "db");
    Serve("update1/main/x.htm", "x");
    StageEarlierUpdate();
    const auto earlier = StagingContent();
    StartServer();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(log_.Texts(), (Lines{kConnecting, kPlain, kOk, kSearching, kFound, kInfo, kNoInfo,
                                   kDownloading, kMissingTable, kDisconnected}));
    EXPECT_TRUE(Sent("RETR update.db"));
    EXPECT_EQ(StagingContent(), earlier);
    EXPECT_FALSE(StagedExists("main/x.htm"));
    ExpectNothingElseChanged();
}

TEST_F(UpdateRunTest, LetterCaseOfNamesCounts) {
    Serve("update1/Update.txt", "not the information");
    Serve("update1/update.db", "db");
    Serve("update1/update.MB", "mb");
    StartServer();
    EXPECT_EQ(Run(), "");
    const Lines texts = log_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), kNoInfo), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), kMissingTable), texts.end());
    EXPECT_FALSE(StagedExists("update.txt"));
    EXPECT_FALSE(StagedExists("Update.txt"));
    ExpectNothingElseChanged();
}

// A successful run puts its whole update in place: files of the earlier
// update that the new one does not hold are gone.
TEST_F(UpdateRunTest, SecondRunFetchesTheSameFolderAndReplacesTheWholeUpdate) {
    Serve("update1/update.db", "new db");
    Serve("update1/update.mb", "new mb");
    fs::create_directories(program_ + "/update/main");
    WriteFile(program_ + "/update/update.db", "old db, much longer than the new one");
    WriteFile(program_ + "/update/main/kept.htm", "kept");
    StartServer();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(log_.clears, 2);
    const Lines c = server_->Commands();
    EXPECT_EQ(std::count(c.begin(), c.end(), "CWD update//update1"), 2);
    EXPECT_EQ(Staged("update.db"), "new db");
    EXPECT_EQ(StagingContent(), (std::map<std::string, std::string>{{"update.db", "new db"},
                                                                     {"update.mb", "new mb"}}));
    ExpectNothingElseChanged();
}

// ---- faults: what the log shows, what the error says, what stays

struct Fault {
    const char* name;
    std::vector<std::string> serverOptions;
    const char* password;
    Lines log;          // after "Подключение к серверу..."
    const char* error;  // a part of the error's text
    Lines staged;       // files in the staging folder afterwards
};

class UpdateRunFault : public UpdateRunTest, public ::testing::WithParamInterface<Fault> {};

TEST_P(UpdateRunFault, LogsErrsAndLeavesNoHalfFile) {
    const Fault& f = GetParam();
    Serve("update1/update.db", std::string(3'000'000, 'd'));
    Serve("update1/update.mb", "mb");
    StartServer(f.serverOptions);
    const std::string error = Run(f.password);
    Lines expected{kConnecting};
    expected.insert(expected.end(), f.log.begin(), f.log.end());
    EXPECT_EQ(log_.Texts(), expected);
    EXPECT_NE(error.find(f.error), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos);
    Lines staged;
    if (fs::exists(program_ + "/update"))
        for (const auto& e : fs::recursive_directory_iterator(program_ + "/update"))
            staged.push_back(fs::relative(e.path(), program_ + "/update").string());
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, f.staged);
    ExpectNothingElseChanged();
}

const Lines kUpToDownload = {kPlain, kOk, kSearching, kFound, kInfo, kNoInfo, kDownloading};
Lines Then(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UpdateRunFault,
    ::testing::Values(
        Fault{"WrongPassword", {}, "wrong", {kPlain, kDisconnected}, "отклонил пользователя", {}},
        Fault{"Greeting421", {"--greeting-421"}, "secret", {kNotConnected}, "421", {}},
        Fault{"CwdRefused",
              {"--fail-cwd", "update/update1"},
              "secret",
              {kPlain, kOk, kSearching, kFound, kDisconnected},
              "550 Folder is closed",
              {}},
        Fault{"RetrRefused",
              {"--fail-retr", "update.mb"},
              "secret",
              Then(kUpToDownload, {kDisconnected}),
              "550 File is closed",
              {}},
        Fault{"DroppedMidTransfer",
              {"--drop-retr", "update.db:1000000"},
              "secret",
              Then(kUpToDownload, {kDisconnected}),
              "Соединение оборвалось",
              {}},
        Fault{"StalledServer",
              {"--stall-retr", "update.db"},
              "secret",
              Then(kUpToDownload, {kDisconnected}),
              "Время ожидания истекло",
              {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, FailedDownloadKeepsTheEarlierFileWhole) {
    Serve("update1/update.db", std::string(2'000'000, 'n'));
    Serve("update1/update.mb", "mb");
    fs::create_directories(program_ + "/update");
    WriteFile(program_ + "/update/update.db", "the update.db of an earlier run");
    StartServer({"--drop-retr", "update.db:500000"});
    EXPECT_NE(Run().find("Соединение оборвалось"), std::string::npos);
    EXPECT_EQ(Staged("update.db"), "the update.db of an earlier run");
    ExpectNothingElseChanged();
}

// ---- a download is whole only when its bytes are the bytes announced

struct Mismatch {
    const char* name;
    std::vector<std::string> serverOptions;  // besides the listing of update1
    std::int64_t listedDbSize;               // the size the listing shows for update.db
    const char* error;                       // a part of the error's text
};

class UpdateRunMismatch : public UpdateRunTest, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(UpdateRunMismatch, IsAnErrorAndTheEarlierUpdateStays) {
    const Mismatch& m = GetParam();
    const std::string db(200'000, 'n');
    Serve("update1/update.txt", "new information");
    Serve("update1/update.db", db);
    Serve("update1/update.mb", "new mb");
    StageEarlierUpdate();
    const auto earlier = StagingContent();
    // The update folder's listing as the server shows it, with the table's
    // size as the case wants it.
    const std::string line = "-rw-r--r--   1 owner    group    ";
    WriteFile(dir_ / "update1.txt", line + "15 Dec 18 22:18 update.txt\r\n" + line +
                                        std::to_string(m.listedDbSize) +
                                        " Dec 18 22:18 update.db\r\n" + line +
                                        "6 Dec 18 22:18 update.mb\r\n");
    std::vector<std::string> options = m.serverOptions;
    options.insert(options.end(), {"--listing", "update/update1:" + dir_ / "update1.txt"});
    StartServer(options);
    const std::string error = Run();
    EXPECT_NE(error.find(m.error), std::string::npos) << error;
    const Lines texts = log_.Texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), kInstalling), texts.end());
    EXPECT_EQ(texts.back(), kDisconnected);
    EXPECT_EQ(StagingContent(), earlier);
    ExpectNothingElseChanged();
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UpdateRunMismatch,
    ::testing::Values(
        // The reply to SIZE is smaller than the file: the file was cut there.
        Mismatch{"SizeReplySmaller", {"--size", "update.db:1000"}, 200'000, "update.db"},
        Mismatch{"SizeReplyLarger", {"--size", "update.db:300000"}, 200'000, "update.db"},
        // The file grows after its listing and SIZE: it was cut at the old size.
        Mismatch{"FileGrowsDuringTheTransfer", {"--grow-retr", "update.db:5000"}, 200'000,
                 "получен не полностью"},
        Mismatch{"ListingShowsAnotherSize", {}, 150'000, "150000 (список папки)"},
        // Every byte came, but the server did not confirm the transfer.
        Mismatch{"NoSuccessReply", {"--bad-end-retr", "update.mb"}, 200'000,
                 "451 Transfer failed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, FailureInTheMiddleOfARunKeepsTheWholeEarlierUpdate) {
    Serve("update1/update.txt", "new information");
    Serve("update1/update.db", "new db");
    Serve("update1/update.mb", "new mb");
    Serve("update1/main/a.gif", "new a");
    Serve("update1/main/b.gif", "new b");
    Serve("update1/info/readme.txt", "new readme");
    StageEarlierUpdate();
    const auto earlier = StagingContent();
    // A run killed earlier left its folder; one of a process still running
    // (this test's parent) is not touched.
    std::ifstream pidMax("/proc/sys/kernel/pid_max");
    long maxPid = 0;
    pidMax >> maxPid;
    ASSERT_GT(maxPid, 0);
    const std::string dead = program_ + "/" + std::string(RunFolderPrefix) +
                             std::to_string(maxPid) + "-1";
    const std::string alive = program_ + "/" + std::string(RunFolderPrefix) +
                              std::to_string(getppid()) + "-1";
    fs::create_directories(dead + "/main");
    fs::create_directories(alive);
    WriteFile(dead + "/update.db", "half");
    StartServer({"--fail-retr", "b.gif"});
    EXPECT_NE(Run().find("550 File is closed"), std::string::npos);
    EXPECT_TRUE(Sent("RETR a.gif"));
    EXPECT_EQ(StagingContent(), earlier);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(alive));
    fs::remove(alive);
    ExpectNoHalfFiles();
    // The next run, with the server mended, puts the whole new update in place.
    server_.reset();
    StartServer();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(StagingContent(),
              (std::map<std::string, std::string>{{"update.txt", "new information"},
                                                   {"update.db", "new db"},
                                                   {"update.mb", "new mb"},
                                                   {"main", "<dir>"},
                                                   {"main/a.gif", "new a"},
                                                   {"main/b.gif", "new b"},
                                                   {"info", "<dir>"},
                                                   {"info/readme.txt", "new readme"}}));
    ExpectNothingElseChanged();
}

// A name longer than a file name may be is skipped like any refused name, and
// the run goes on to its end.
TEST_F(UpdateRunTest, OverLongNamesAreSkippedAndTheRunGoesOn) {
    Serve("update1/update.db", "db");
    Serve("update1/update.mb", "mb");
    const std::string longest(255, 'a');
    Serve("update1/main/" + longest, "longest");
    Serve("update1/main/ok.gif", "fine");
    Serve("update1/info/readme.txt", "info");
    std::string cyrillic;
    for (int i = 0; i < 128; ++i) cyrillic += "ж";  // 256 bytes
    // Names the server's disk cannot hold: the listing shows them.
    const std::string line = " Dec 18 22:18 ";
    const std::string file = "-rw-r--r--   1 owner    group           ";
    std::string listing = file + "7" + line + longest + "\r\n";
    for (const std::string& name : {std::string(256, 'b'), std::string(10'000, 'c'), cyrillic})
        listing += file + "4" + line + name + "\r\n";
    listing += file + "4" + line + "ok.gif\r\n";
    WriteFile(dir_ / "main.txt", listing);
    StartServer({"--listing", "update/update1/main:" + dir_ / "main.txt"});
    EXPECT_EQ(Run(), "");
    const Lines texts = log_.Texts();
    const auto skipped = [&](const std::string& shown) {
        return std::count(texts.begin(), texts.end(), kSkipped + "\"" + shown + "\"");
    };
    EXPECT_EQ(skipped(std::string(256, 'b')), 0);  // shown cut short
    EXPECT_EQ(skipped(std::string(60, 'b') + "…"), 1);
    EXPECT_EQ(skipped(std::string(60, 'c') + "…"), 1);
    EXPECT_EQ(skipped(cyrillic.substr(0, 120) + "…"), 1);
    EXPECT_EQ(texts.back(), kDisconnected);
    EXPECT_NE(std::find(texts.begin(), texts.end(), kInstalling), texts.end());
    EXPECT_EQ(Staged("main/" + longest), "longest");
    EXPECT_EQ(Staged("main/ok.gif"), "fine");
    EXPECT_EQ(Staged("info/readme.txt"), "info");
    ExpectNothingElseChanged();
}

// libcurl reads listings in text mode and makes every lone CR a line break:
// "cr\rlf" would become the names "cr" and "lf". The listing is read as
// bytes, and a name with a CR is refused before anything is fetched by it.
TEST_F(UpdateRunTest, NamesWithCrKeepTheirMeaningAndAreRefused) {
    Serve("update1/update.db", "db");
    Serve("update1/update.mb", "mb");
    for (const char* decoy : {"main/cr", "main/lf", "main/tail", "main/ok.gif"})
        Serve(std::string("update1/") + decoy, "4444");
    const std::string line = "-rw-r--r--   1 owner    group           4 Dec 18 22:18 ";
    WriteFile(dir_ / "main.txt", line + "cr\rlf\r\n" + line + "tail\r\r\n" + line + "ok.gif\r\n");
    StartServer({"--listing", "update/update1/main:" + dir_ / "main.txt"});
    EXPECT_EQ(Run(), "");
    const Lines texts = log_.Texts();
    for (const char* shown : {"cr?lf", "tail?"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), kSkipped + "\"" + shown + "\""),
                  texts.end())
            << shown;
    for (const char* never : {"RETR cr", "RETR lf", "RETR tail", "SIZE cr", "SIZE lf"})
        EXPECT_FALSE(Sent(never)) << never;
    EXPECT_TRUE(Sent("RETR ok.gif"));
    EXPECT_EQ(StagingContent(),
              (std::map<std::string, std::string>{
                  {"update.db", "db"}, {"update.mb", "mb"}, {"main", "<dir>"}, {"main/ok.gif", "4444"}}));
    ExpectNothingElseChanged();
}

// In the update folder too: "update.mb\r" is not "update.mb".
TEST_F(UpdateRunTest, CrInTheUpdateFoldersListingMakesAnotherName) {
    Serve("update1/update.db", "db");
    Serve("update1/update.mb", "mb");
    const std::string two = "-rw-r--r--   1 owner    group           2 Dec 18 22:18 ";
    WriteFile(dir_ / "update1.txt", two + "update.db\r\n" + two + "update.mb\r\r\n");
    StartServer({"--listing", "update/update1:" + dir_ / "update1.txt"});
    EXPECT_EQ(Run(), "");
    const Lines second = log_.Texts();
    EXPECT_NE(std::find(second.begin(), second.end(), kMissingTable), second.end());
    EXPECT_FALSE(Sent("RETR update.mb"));
    ExpectNothingElseChanged();
}

TEST_F(UpdateRunTest, UnresolvableHostAndRefusedPort) {
    StartServer();
    settings_.host = "no-such-host.invalid";
    std::string error = Run();
    EXPECT_EQ(log_.Texts(), (Lines{kConnecting, kInvalidHost}));
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;

    settings_.host = "127.0.0.1";
    settings_.port = silvar::testing::FreePort();
    error = Run();
    EXPECT_EQ(log_.Texts(), (Lines{kConnecting, kNotConnected}));
    EXPECT_NE(error.find("не принимает соединение"), std::string::npos) << error;

    // A host that would change the address is refused before any connection.
    settings_.host = "127.0.0.1/../x@evil";
    error = Run();
    EXPECT_NE(error.find("Недопустимое имя сервера"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(program_ + "/update"));
    ExpectNothingElseChanged();
}

TEST_F(UpdateRunTest, HostileListingNamesAreRefused) {
    Serve("update1/update.db", "db");
    Serve("update1/update.mb", "mb");
    ServeFolder("update1/main");
    Serve("update1/main/ok.gif", "fine");
    const std::string line = "-rw-r--r--   1 owner    group           4 Dec 18 22:18 ";
    std::string hostile = "total 3\r\n";
    for (const std::string& name : Lines{"../../outside.txt", "/etc/x", "..", "a\\b",
                                         std::string("n\0ul", 4), std::string("ok.gif")})
        hostile += line + name + "\r\n";
    hostile += "short line\r\n";
    WriteFile(dir_ / "listing.txt", hostile);
    StartServer({"--listing", "update/update1/main:" + dir_ / "listing.txt"});
    EXPECT_EQ(Run(), "");
    const Lines texts = log_.Texts();
    for (const char* shown : {"../../outside.txt", "/etc/x", "..", "a\\b", "n?ul"})
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            std::string("Пропущен файл с недопустимым именем: \"") + shown + "\""),
                  texts.end())
            << shown;
    EXPECT_EQ(texts.back(), kDisconnected);
    EXPECT_EQ(Staged("main/ok.gif"), "fine");
    const Lines c = server_->Commands();
    EXPECT_EQ(std::count_if(c.begin(), c.end(), [](auto& l) { return l.rfind("RETR", 0) == 0; }),
              3);
    EXPECT_EQ(ReadFile(dir_ / "outside.txt"), "outside");
    ExpectNothingElseChanged();
}

TEST_F(UpdateRunTest, AbortStopsTheRunWithoutHalfFile) {
    Serve("update1/update.db", std::string(4'000'000, 'd'));
    Serve("update1/update.mb", "mb");
    StageEarlierUpdate();
    const auto earlier = StagingContent();
    StartServer({"--throttle", "400000"});
    std::string error = "not finished";
    std::mutex m;
    std::condition_variable cv;
    {
        BackgroundUpdate run(std::make_unique<UpdateRun>(program_, settings_, "secret", log_),
                             [&](const std::string& e) {
                                 std::lock_guard lock(m);
                                 error = e;
                                 cv.notify_all();
                             });
        ASSERT_TRUE(log_.WaitForProgress(1));
        EXPECT_TRUE(run.Running());
        run.Abort();
        std::unique_lock lock(m);
        ASSERT_TRUE(
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return error != "not finished"; }));
    }
    EXPECT_EQ(error, "");
    EXPECT_EQ(log_.Texts(),
              Then(Then({kConnecting}, kUpToDownload), {kDisconnected, "Обновление прервано!"}));
    EXPECT_EQ(StagingContent(), earlier);
    ExpectNothingElseChanged();
}

TEST_F(UpdateRunTest, ActiveModeTransfers) {
    Serve("update1/update.db", "db");
    Serve("update1/update.mb", "mb");
    StartServer();
    settings_.passive = false;
    // Active mode with TLS would hang in the data connection: refused at once.
    EXPECT_NE(Run().find("UpdateTls=off"), std::string::npos);
    EXPECT_TRUE(server_->Commands().empty());
    settings_.tls = FtpTls::Off;
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Staged("update.mb"), "mb");
    const Lines c = server_->Commands();
    EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](auto& l) {
        return l.rfind("PORT", 0) == 0 || l.rfind("EPRT", 0) == 0;
    }));
}

// ---- TLS (vsftpd offers it; the plain server shows the other choices)

class UpdateRunTls : public UpdateRunTest {
protected:
    void SetUp() override {
        UpdateRunTest::SetUp();
        if (IsSkipped()) return;
        Serve("update1/update.db", "db");
        Serve("update1/update.mb", "mb");
    }
    // vsftpd with a self-signed certificate, anonymous login.
    bool StartTlsServer() {
        if (std::string why = silvar::testing::Vsftpd::MissingReason(); !why.empty()) {
            std::cout << "[  SKIPPED ] " << why << "\n";
            return false;
        }
        if (!silvar::testing::MakeCertificate(dir_.path())) {
            std::cout << "[  SKIPPED ] openssl is missing: no certificate for the TLS server\n";
            return false;
        }
        vsftpd_ = std::make_unique<silvar::testing::Vsftpd>(serverRoot_, dir_.path(),
                                                            dir_ / "cert.pem", dir_ / "key.pem");
        settings_.port = vsftpd_->port();
        settings_.user = "anonymous";
        before_ = Snapshot(dir_.path());
        return true;
    }
    std::unique_ptr<silvar::testing::Vsftpd> vsftpd_;
};

TEST_F(UpdateRunTls, ExplicitTlsWhereOfferedWithTheTrustedCertificate) {
    if (!StartTlsServer()) GTEST_SKIP();
    settings_.caFile = dir_ / "cert.pem";
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(Staged("update.db"), "db");
    const Lines texts = log_.Texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), kPlain), texts.end());
    ExpectNothingElseChanged();
    // The same server with TLS required works as well.
    settings_.tls = FtpTls::Require;
    EXPECT_EQ(Run(), "");
}

TEST_F(UpdateRunTls, UntrustedCertificateIsNotAcceptedNorSkipped) {
    if (!StartTlsServer()) GTEST_SKIP();
    const std::string error = Run();
    EXPECT_NE(error.find("сертификат"), std::string::npos) << error;
    EXPECT_EQ(log_.Texts(), (Lines{kConnecting, kNotConnected}));
    EXPECT_FALSE(StagedExists("update.db"));
}

TEST_F(UpdateRunTls, RequiredTlsAgainstPlainServerAndPlainFtpByChoice) {
    StartServer();
    settings_.tls = FtpTls::Require;
    std::string error = Run();
    EXPECT_NE(error.find("не поддерживает TLS"), std::string::npos) << error;
    EXPECT_FALSE(Sent("PASS ****"));  // no login in the clear
    settings_.tls = FtpTls::Off;
    const auto authCount = [&] {
        const Lines c = server_->Commands();
        return std::count(c.begin(), c.end(), "AUTH TLS");
    };
    const auto authBefore = authCount();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(authCount(), authBefore);
    EXPECT_EQ(Staged("update.mb"), "mb");
}

// TLS "try" against a server that has none: the log says that the login goes
// in the clear before the server has seen the user's name; "off" and a
// server with TLS log nothing of it.
TEST_F(UpdateRunTls, TryWithoutTlsTellsBeforeTheLogin) {
    StartServer();
    Lines commandsAtTheLine;
    log_.onLine = [&](const std::string& line) {
        if (line.size() > 11 && line.substr(11) == kPlain) commandsAtTheLine = server_->Commands();
    };
    EXPECT_EQ(Run(), "");
    const Lines texts = log_.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(Lines(texts.begin(), texts.begin() + 3), (Lines{kConnecting, kPlain, kOk}));
    EXPECT_NE(std::find(commandsAtTheLine.begin(), commandsAtTheLine.end(), "AUTH TLS"),
              commandsAtTheLine.end());
    for (const std::string& c : commandsAtTheLine)
        EXPECT_TRUE(c.rfind("USER", 0) != 0 && c.rfind("PASS", 0) != 0) << c;

    log_.onLine = nullptr;
    settings_.tls = FtpTls::Off;
    EXPECT_EQ(Run(), "");
    const Lines off = log_.Texts();
    EXPECT_EQ(std::find(off.begin(), off.end(), kPlain), off.end());
}

// ---- vsftpd: another server's listing and replies

TEST(UpdateRunVsftpd, CompleteUpdateAndNoUpdate) {
    if (std::string why = silvar::testing::Vsftpd::MissingReason(); !why.empty())
        GTEST_SKIP() << why;
    TempDir dir;
    const std::string root = dir / "server";
    fs::create_directories(root + "/update/update1/main");
    WriteFile(root + "/update/update1/update.db", std::string(200000, 'v'));
    WriteFile(root + "/update/update1/update.mb", "mb");
    WriteFile(root + "/update/update1/main/page with blanks.htm", "p");
    silvar::testing::Vsftpd server(root, dir.path());
    UpdateSettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.user = "anonymous";
    s.timeoutSeconds = 3;
    RecordingLog log;
    const std::string program = dir / "program";
    fs::create_directories(program);
    UpdateRun(program, s, "guest", log).Execute();
    // Without a certificate vsftpd offers no TLS either.
    EXPECT_EQ(log.Texts(), (Lines{kConnecting, kPlain, kOk, kSearching, kFound, kInfo, kNoInfo,
                                  kDownloading, kOk, kInstalling, kDisconnected}));
    EXPECT_EQ(ReadFile(program + "/update/update.db"), std::string(200000, 'v'));
    EXPECT_EQ(ReadFile(program + "/update/main/page with blanks.htm"), "p");

    fs::rename(root + "/update/update1", root + "/update/update0");
    RecordingLog second;
    UpdateRun(program, s, "guest", second).Execute();
    EXPECT_EQ(second.messages, 1);
    EXPECT_EQ(second.Texts(),
              (Lines{kConnecting, kPlain, kOk, kSearching, kNotNeeded, kDisconnected}));
}

}  // namespace
}  // namespace silvar::update
