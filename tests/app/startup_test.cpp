// Start-up of the real program as a child process in a program folder of its
// own, with its own registry file: the database-engine check, the program's
// key, and the errors that end the start with a message and exit code 0.
// Message boxes are answered through SILVAR_DIALOG_LOG, which also records them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/engine_check.h"
#include "catalog/memo.h"
#include "catalog/param_catalogue.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "platform/dataset.h"
#include "platform/registry.h"
#include "support/temp_dir.h"

extern char** environ;

namespace silvar {
namespace {

namespace fs = std::filesystem;
using silvar::testing::ReadFile;
using silvar::testing::TempDir;
using silvar::testing::W;
using silvar::testing::WriteFile;

constexpr std::string_view kHklm = Registry::kLocalMachine;
const std::string kKeyMissingMessage =
    "ВНИМАНИЕ!\tНе найдены BDE драйвера. Сейчас будет произведена их установка! После установки "
    "желательно перезагрузить компьютер!\n";
const std::string kFileMissingMessage =
    "ВНИМАНИЕ!\tНайдены не все необходимые библиотеки BDE драйвера. Сейчас будет произведена их "
    "переустановка!\n";

// system/phones.db with two models and system/pars.db with the 67 rows.
void MakeCatalog(const std::string& system) {
    fs::create_directories(system);
    db::CreateTableFile(system + "/phones.db", catalog::PhonesTableDdl());
    db::CreateTableFile(system + "/pars.db", catalog::ParsTableDdl());
    db::Database database;
    database.AddParam("PATH=" + system);
    db::Table tel;
    tel.SetDatabase(&database);
    tel.SetTableName("phones.db");
    tel.Open();
    for (const char* model : {"3310", "8210"}) {
        tel.Insert();
        tel.SetFieldText(catalog::kFirm, "Nokia");
        tel.SetFieldText(catalog::kModel, model);
        tel.SetMemoText(catalog::kParams, catalog::WriteParamsMemo(catalog::kParamCount, {"GSM"}));
        tel.Post();
    }
    catalog::WriteParsRows(database);
}

// A program folder (system/, main/, main/img/, userprofile/, Drivers/) with
// its registry file and dialog log beside it, outside the folder.
class ProgramFolder {
public:
    ProgramFolder() {
        for (const char* d : {"main/img", "userprofile", "Drivers"})
            fs::create_directories(path() + "/" + d);
        MakeCatalog(path() + "/system");
        for (const auto& entry : fs::directory_iterator(SILVAR_SOURCE_DIR "/data/main"))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), path() + "/main/" + entry.path().filename().string());
        UseMarkerInstaller();
    }
    std::string path() const { return dir_ / "program"; }
    std::string registryFile() const { return dir_ / "registry.ini"; }
    std::string dialogLog() const { return dir_ / "dialogs.log"; }
    std::string marker() const { return dir_ / "installer-ran"; }
    std::string installer() const { return path() + "/Drivers/BDE.exe"; }
    Registry registry() const { return Registry(registryFile()); }
    std::string EngineFolder() const { return dir_ / "engine"; }

    // Drivers/BDE.exe as a script that leaves a marker with its arguments and folder.
    void UseMarkerInstaller() {
        WriteFile(installer(), "#!/bin/sh\necho \"args=[$*] cwd=$PWD\" > '" + marker() + "'\n");
        fs::permissions(installer(), fs::perms::owner_all);
    }
    void UseRealInstaller() {
        fs::remove(installer());
        fs::copy_file(BDE_INSTALLER_EXE, installer());
    }
    // The engine key with DLLPath = value and, in EngineFolder(), the given files.
    void RegisterEngine(const std::string& dllPath, const std::vector<std::string_view>& files) {
        fs::create_directories(EngineFolder());
        for (auto f : files) WriteFile(EngineFolder() + "/" + std::string(f), "x");
        registry().WriteString(kHklm, program::kEngineKey, "DLLPath", dllPath);
    }
    void RegisterEngine() {
        RegisterEngine(EngineFolder(), {app::kEngineFiles.begin(), app::kEngineFiles.end()});
    }

    std::string DialogLog() const {
        return fs::exists(dialogLog()) ? ReadFile(dialogLog()) : std::string();
    }

    // Waits for the detached installer to leave its marker.
    bool InstallerRan(std::chrono::milliseconds within = std::chrono::seconds(10)) const {
        return WaitFor([&] { return fs::exists(marker()) && fs::file_size(marker()) > 0; }, within);
    }

    static bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds within) {
        const auto end = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    }

private:
    TempDir dir_;
};

struct RunResult {
    bool exited = false;  // false: killed after the time limit
    int code = -1;
    std::string output;  // stdout and stderr, for failure messages
};

// Runs silvar with the folder as current directory, the offscreen platform and
// its own registry file and dialog log; ends it on the first idle moment.
RunResult RunProgram(const ProgramFolder& folder,
                     const std::map<std::string, std::string>& extraEnv = {}) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["SILVAR_REGISTRY_FILE"] = folder.registryFile();
    env["SILVAR_DIALOG_LOG"] = folder.dialogLog();
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["SILVAR_QUIT_AFTER_START"] = "1";
    for (const auto& [k, v] : extraEnv) {
        if (v.empty())
            env.erase(k);
        else
            env[k] = v;
    }
    std::vector<std::string> flat;
    for (const auto& [k, v] : env) flat.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : flat) envp.push_back(s.data());
    envp.push_back(nullptr);

    const std::string outPath = folder.path() + "/../child-output.txt";
    const std::string exe = SILVAR_EXE;
    const std::string cwd = folder.path();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        if (chdir(cwd.c_str()) != 0) _exit(127);
        char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
        execve(exe.c_str(), argv, envp.data());
        _exit(127);
    }
    RunResult result;
    int status = 0;
    const bool done = ProgramFolder::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                             std::chrono::seconds(60));
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        result.exited = true;
        result.code = WEXITSTATUS(status);
    }
    if (fs::exists(outPath)) result.output = ReadFile(outPath);
    return result;
}

// The run is taken once: EXPECT_CLEAN_EXIT(RunProgram(folder)) starts the
// program once, not once per check.
#define EXPECT_CLEAN_EXIT(r)                                \
    do {                                                    \
        const RunResult& clean_exit_run = (r);              \
        EXPECT_TRUE(clean_exit_run.exited) << clean_exit_run.output; \
        EXPECT_EQ(clean_exit_run.code, 0) << clean_exit_run.output;  \
    } while (0)

// ------------------------------------------------------------ the engine check

TEST(StartUp, EngineKeyMissingWarnsLaunchesTheInstallerAndEndsWithZero) {
    ProgramFolder folder;
    const auto r = RunProgram(folder);
    EXPECT_CLEAN_EXIT(r);
    EXPECT_EQ(folder.DialogLog(), kKeyMissingMessage);
    ASSERT_TRUE(folder.InstallerRan());
    // Started with no arguments, in the program folder.
    EXPECT_EQ(ReadFile(folder.marker()), "args=[] cwd=" + folder.path() + "\n");
    // The check ended the start: the program's key was not created.
    EXPECT_FALSE(folder.registry().KeyExists(kHklm, program::kProgramKey));
}

struct FileCase {
    const char* name;
    // The DLLPath value from the engine folder; the files put there.
    std::function<std::string(const std::string& engineFolder)> dllPath;
    std::vector<std::string_view> files;
    bool valueAbsent = false;
};

const std::vector<std::string_view> kAll(app::kEngineFiles.begin(), app::kEngineFiles.end());

std::vector<std::string_view> AllBut(std::string_view missing) {
    std::vector<std::string_view> out;
    for (auto f : kAll)
        if (f != missing) out.push_back(f);
    return out;
}

class EngineFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(EngineFiles, AnIncompleteEngineAsksForAReinstallation) {
    const auto& c = GetParam();
    ProgramFolder folder;
    folder.RegisterEngine(c.dllPath(folder.EngineFolder()), c.files);
    if (c.valueAbsent) {
        // The key without its value: DLLPath reads as empty, so "/" + file names.
        WriteFile(folder.registryFile(),
                  "[HKEY_LOCAL_MACHINE\\Software\\Borland\\Database Engine]\r\n");
    }
    const auto r = RunProgram(folder);
    EXPECT_CLEAN_EXIT(r);
    EXPECT_EQ(folder.DialogLog(), kFileMissingMessage);
    EXPECT_TRUE(folder.InstallerRan());
    EXPECT_FALSE(folder.registry().KeyExists(kHklm, program::kProgramKey));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFiles,
    ::testing::Values(
        FileCase{"FirstFileMissing", [](const std::string& f) { return f; }, AllBut("bantam.dll")},
        FileCase{"LastFileMissing", [](const std::string& f) { return f; }, AllBut("other.btl")},
        FileCase{"NoFiles", [](const std::string& f) { return f; }, {}},
        FileCase{"FolderMissing", [](const std::string& f) { return f + "/nothing"; }, kAll},
        // Several folders separated by ";" are taken as one folder name.
        FileCase{"SeveralFolders", [](const std::string& f) { return f + ";" + f; }, kAll},
        FileCase{"ValueAbsent", [](const std::string& f) { return f; }, kAll, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartUp, AnInstallerThatCannotStartStillEndsTheStartWithZero) {
    ProgramFolder folder;
    fs::remove(folder.installer());
    const auto r = RunProgram(folder);
    EXPECT_CLEAN_EXIT(r);
    EXPECT_EQ(folder.DialogLog(), kKeyMissingMessage);
}

TEST(StartUp, EnginePresentCreatesTheProgramKeyAndRuns) {
    ProgramFolder folder;
    folder.RegisterEngine();
    const auto r = RunProgram(folder);
    EXPECT_CLEAN_EXIT(r);
    EXPECT_EQ(folder.DialogLog(), "");
    EXPECT_FALSE(fs::exists(folder.marker()));
    const Registry reg = folder.registry();
    EXPECT_TRUE(reg.KeyExists(kHklm, program::kProgramKey));
    EXPECT_EQ(reg.ReadString(kHklm, program::kEngineKey, "DLLPath"), folder.EngineFolder());

    // A second start finds the key and leaves the file as it is.
    const std::string before = ReadFile(folder.registryFile());
    EXPECT_CLEAN_EXIT(RunProgram(folder));
    EXPECT_EQ(ReadFile(folder.registryFile()), before);
}

// What killed writes left (temporary files of processes that are gone) is
// removed at start, in the program folder's folders and beside the registry
// file; a live process's temporary file and other files stay.
TEST(StartUp, TemporaryFilesOfKilledWritesAreRemovedAtStart) {
    ProgramFolder folder;
    folder.RegisterEngine();
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string g = std::to_string(gone);
    const std::vector<std::string> stale = {
        folder.path() + "/system/phones.cfg.tmp" + g, folder.path() + "/system/search.idx.tmp" + g,
        folder.path() + "/main/temp.htm.tmp" + g + "-1",
        folder.path() + "/userprofile/a.fpf.tmp" + g + "-2", folder.registryFile() + ".tmp" + g + "-3"};
    const std::vector<std::string> kept = {
        folder.path() + "/system/phones.cfg.tmp" + std::to_string(getpid()),
        folder.path() + "/main/notes.tmp"};
    for (const auto& f : stale) WriteFile(f, std::string(1000, 'x'));
    for (const auto& f : kept) WriteFile(f, "x");
    EXPECT_CLEAN_EXIT(RunProgram(folder));
    for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
}

TEST(StartUp, TheRealInstallerRegistersTheEngineSoTheNextStartRuns) {
    ProgramFolder folder;
    folder.UseRealInstaller();
    EXPECT_CLEAN_EXIT(RunProgram(folder));
    const Registry reg = folder.registry();
    ASSERT_TRUE(ProgramFolder::WaitFor(
        [&] {
            const std::string dll = reg.ReadString(kHklm, program::kEngineKey, "DLLPath");
            return !dll.empty() && fs::exists(dll + "/other.btl");
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(app::CheckEngineRegistration(reg).status, app::EngineStatus::Present);
    // The installer tells the user it has finished and starts the program
    // again, which now runs and makes its key.
    const std::string dll = reg.ReadString(kHklm, program::kEngineKey, "DLLPath");
    const std::string finished = "Установка драйверов BDE\tДрайверы BDE установлены в папку " +
                                 dll + ".\\nПрограмма будет запущена снова.\n";
    EXPECT_TRUE(ProgramFolder::WaitFor([&] { return folder.DialogLog().size() >= kKeyMissingMessage.size() + finished.size(); },
                                       std::chrono::seconds(10)));
    EXPECT_EQ(folder.DialogLog(), kKeyMissingMessage + finished);
    EXPECT_TRUE(ProgramFolder::WaitFor([&] { return reg.KeyExists(kHklm, program::kProgramKey); },
                                       std::chrono::seconds(20)))
        << "started again";

    fs::remove(folder.dialogLog());
    EXPECT_CLEAN_EXIT(RunProgram(folder));
    EXPECT_EQ(folder.DialogLog(), "");
    EXPECT_TRUE(reg.KeyExists(kHklm, program::kProgramKey));

    // A registration removed later shows the message and runs the installer again.
    Registry(folder.registryFile()).DeleteKey(kHklm, program::kEngineKey);
    EXPECT_CLEAN_EXIT(RunProgram(folder));
    EXPECT_EQ(folder.DialogLog().rfind(kKeyMissingMessage, 0), 0u) << folder.DialogLog();
    EXPECT_TRUE(ProgramFolder::WaitFor([&] { return reg.KeyExists(kHklm, program::kEngineKey); },
                                       std::chrono::seconds(10)));
    // The installer's last word is in before the folder goes.
    EXPECT_TRUE(ProgramFolder::WaitFor(
        [&] { return folder.DialogLog().find("Программа будет запущена снова") != std::string::npos; },
        std::chrono::seconds(10)));
}

// An installer that fails says so plainly, with the reason, and starts nothing.
TEST(StartUp, AFailingInstallerSaysWhatFailed) {
    ProgramFolder folder;
    folder.UseRealInstaller();
    // The engine's folder cannot be made: a file stands where it would go.
    WriteFile(folder.path() + "/../bde", "not a folder");
    EXPECT_CLEAN_EXIT(RunProgram(folder));
    EXPECT_TRUE(ProgramFolder::WaitFor(
        [&] { return folder.DialogLog().find("Не удалось установить драйверы BDE") != std::string::npos; },
        std::chrono::seconds(10)))
        << folder.DialogLog();
    EXPECT_NE(folder.DialogLog().find("bde"), std::string::npos) << folder.DialogLog();
    EXPECT_FALSE(folder.registry().KeyExists(kHklm, program::kProgramKey));
}

// ------------------------------------------------------------ errors at start-up

struct BrokenCase {
    const char* name;
    std::function<void(const std::string& programFolder)> breakIt;
    const char* inMessage;  // a part of the message text
};

class BrokenCatalog : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenCatalog, ShowsOneMessageAndEndsWithZero) {
    const auto& c = GetParam();
    ProgramFolder folder;
    folder.RegisterEngine();
    c.breakIt(folder.path());
    const std::string phones = fs::exists(folder.path() + "/system/phones.db")
                                   ? ReadFile(folder.path() + "/system/phones.db")
                                   : std::string();
    const auto r = RunProgram(folder);
    EXPECT_CLEAN_EXIT(r);
    const std::string log = folder.DialogLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.rfind(std::string(program::kApplicationTitle) + "\t", 0), 0u) << log;
    EXPECT_NE(log.find(c.inMessage), std::string::npos) << log;
    // Nothing of the catalog was changed or made.
    if (!phones.empty()) {
        EXPECT_EQ(ReadFile(folder.path() + "/system/phones.db"), phones);
    }
    EXPECT_FALSE(fs::exists(folder.path() + "/system/phones.cfg"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenCatalog,
    ::testing::Values(
        BrokenCase{"NoSystemFolder", [](const std::string& p) { fs::remove_all(p + "/system"); },
                   "system"},
        BrokenCase{"PhonesMissing",
                   [](const std::string& p) { fs::remove(p + "/system/phones.db"); }, "phones.db"},
        BrokenCase{"ParsMissing", [](const std::string& p) { fs::remove(p + "/system/pars.db"); },
                   "pars.db"},
        BrokenCase{"PhonesCorrupt",
                   [](const std::string& p) {
                       WriteFile(p + "/system/phones.db", std::string(8192, '\x5a'));
                   },
                   "not a database"},
        BrokenCase{"PhonesWithoutItsTable",
                   [](const std::string& p) {
                       fs::remove(p + "/system/phones.db");
                       db::CreateTableFile(p + "/system/phones.db", {"CREATE TABLE x (y INTEGER)"});
                   },
                   "phones"}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ the first show

// The figures the started program wrote: name=value lines.
std::map<std::string, std::string> ReadStats(const std::string& path) {
    std::map<std::string, std::string> out;
    if (!fs::exists(path)) return out;
    std::string text = ReadFile(path), line;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        line = text.substr(at, end - at);
        at = end + 1;
        if (auto eq = line.find('='); eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The window opens maximized: on the offscreen platform, and on the X
// display when the tests have one (the browser view's window used to lose
// the request made before its first show).
TEST(StartUp, TheMainWindowOpensMaximizedOverTheWorkArea) {
    std::vector<std::string> platforms{"offscreen"};
    if (const char* d = std::getenv("DISPLAY"); d && *d) platforms.push_back("xcb");
    for (const std::string& platform : platforms) {
        ProgramFolder folder;
        folder.RegisterEngine();
        const std::string stats = folder.path() + "/../stats.txt";
        const auto r = RunProgram(folder, {{"QT_QPA_PLATFORM", platform}, {"SILVAR_START_STATS", stats}});
        EXPECT_CLEAN_EXIT(r);
        const auto s = ReadStats(stats);
        ASSERT_FALSE(s.empty()) << platform << r.output;
        EXPECT_EQ(s.at("maximized"), "1") << platform;
        // The size of the work area (the offscreen platform draws a frame of
        // its own, so the place may be off by its width).
        auto size = [](const std::string& g) { return g.substr(0, g.find('+')); };
        EXPECT_EQ(size(s.at("window")), size(s.at("work_area"))) << platform;
        EXPECT_EQ(s.at("splash_open"), "0") << platform;
        EXPECT_EQ(s.at("tree_nodes"), "3") << platform;  // Nokia with its two models
    }
}

// A cache that cannot be read shows its error, and the splash window closes
// over the window left empty; the next start after deleting the cache runs.
TEST(StartUp, ACacheLevelErrorIsShownAndTheSplashCloses) {
    ProgramFolder folder;
    folder.RegisterEngine();
    WriteFile(folder.path() + "/system/phones.cfg", "Nokia\r\n\t\t3310\r\n");
    const std::string stats = folder.path() + "/../stats.txt";
    const auto r = RunProgram(folder, {{"SILVAR_START_STATS", stats}});
    EXPECT_CLEAN_EXIT(r);
    EXPECT_NE(folder.DialogLog().find("Недопустимый уровень (2)"), std::string::npos)
        << folder.DialogLog();
    const auto s = ReadStats(stats);
    ASSERT_FALSE(s.empty()) << r.output;
    EXPECT_EQ(s.at("splash_open"), "0");
}

}  // namespace
}  // namespace silvar
