// Writing files whole: every writer that replaces a file (the atomic writer
// itself, the INI writer behind profiles and the registry, the shown pages)
// is killed mid-write in a loop, and the file holds the old or the new bytes
// whole every time. The temporary files the kills leave are then removed by
// the start-up sweep, which keeps those of live processes and every name
// that is not the program's pattern.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "app/stale_temporary_files.h"
#include "pages/page_render.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/inifile.h"
#include "support/temp_dir.h"

namespace silvar {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

int TemporaryFilesIn(const std::string& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += file_io::TemporaryFileOwner(e.path().filename().string()).has_value();
    return n;
}

// A child that runs `write(k)` for k = 0, 1, 2, ... until it is killed.
pid_t StartWriter(const std::function<void(int)>& write) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (int k = 0;; ++k) {
            try {
                write(k);
            } catch (...) {
                ::_exit(3);
            }
        }
    }
    return pid;
}

struct Writer {
    const char* name;
    // The two whole contents the file may hold, and a write of the k-th one.
    std::function<std::string(int)> content;
    std::function<void(const std::string& path, int k)> write;
};

std::string Big(char c) { return std::string(3 << 20, c) + "end\n"; }

std::string IniText(char c) {
    std::string text = "[S]\r\nk=" + std::string(64, c) + "\r\n";
    for (int i = 0; i < 40000; ++i) text += "e" + std::to_string(i) + "=value\r\n";
    return text;
}

TEST(KilledWriter, LeavesTheOldFileOrTheNewOneWholeAndTheSweepRemovesItsTemporaryFiles) {
    const Writer writers[] = {
        {"atomic writer", [](int k) { return Big(k % 2 ? 'b' : 'a'); },
         [](const std::string& path, int k) {
             file_io::WriteFileAtomically(path, Big(k % 2 ? 'b' : 'a'));
         }},
        {"INI file (profiles, registry)", [](int k) { return IniText(k % 2 ? 'b' : 'a'); },
         [](const std::string& path, int k) {
             IniFile(path).WriteString("S", "k", std::string(64, k % 2 ? 'b' : 'a'));
         }},
        {"shown page", [](int k) { return Big(k % 2 ? 'b' : 'a'); },
         [](const std::string& path, int k) {
             if (!pages::WritePageFile(path, Big(k % 2 ? 'b' : 'a'))) throw Error("page");
         }},
    };
    std::mt19937 rng(15);
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        TempDir dir;
        const std::string path = dir / "file";
        WriteFile(path, w.content(0));
        const std::string a = w.content(0), b = w.content(1);
        int leftBehind = 0;
        for (int round = 0; round < 25; ++round) {
            const pid_t child = StartWriter([&](int k) { w.write(path, k); });
            ASSERT_GT(child, 0);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
            ASSERT_EQ(::kill(child, SIGKILL), 0);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself";
            const std::string now = ReadFile(path);
            ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size()
                                              << " bytes, not a whole file";
            leftBehind = std::max(leftBehind, TemporaryFilesIn(dir.path()));
        }
        // Kills landed mid-write (or the test would prove nothing) ...
        EXPECT_GT(leftBehind, 0);
        // ... and the sweep at start takes every file they left.
        const int left = TemporaryFilesIn(dir.path());
        EXPECT_EQ(program::RemoveStaleTemporaryFiles(dir.path(), ""), left);
        EXPECT_EQ(TemporaryFilesIn(dir.path()), 0);
        const std::string now = ReadFile(path);
        EXPECT_TRUE(now == a || now == b);
    }
}

TEST(TemporaryFileOwner, KnowsTheProgramsPatternOnly) {
    const struct {
        const char* name;
        pid_t owner;  // 0: not the pattern
    } cases[] = {
        {"phones.cfg.tmp1234", 1234},      {"search.idx.tmp77", 77},
        {"a.gif.tmp42-7", 42},             {"x.tmp9-18446744073709551615", 9},
        {".tmp42", 0},                     {"notes.tmp", 0},
        {"a.tmp12x", 0},                   {"a.tmp-3", 0},
        {"a.tmp0", 0},                     {"a.tmp42-", 0},
        {"a.tmp42-1-2", 0},                {"a.tmp99999999999", 0},
        {"Отчёт.htm.tmp5", 5},             {"registry.ini", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto owner = file_io::TemporaryFileOwner(c.name);
        if (c.owner == 0)
            EXPECT_FALSE(owner.has_value());
        else
            EXPECT_EQ(owner.value_or(0), c.owner);
    }
}

TEST(StaleTemporaryFiles, OnlyThoseOfGoneProcessesInTheProgramsFoldersGo) {
    TempDir dir;
    const std::string program = dir / "program";
    for (const char* sub : {"system", "main/img", "userprofile"})
        fs::create_directories(program + "/" + sub);
    fs::create_directories(dir / "config");
    // A process that is surely gone: a child that has ended and been reaped.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string g = std::to_string(gone);
    const std::string live = std::to_string(::getpid());
    const std::vector<std::string> stale = {
        program + "/system/phones.cfg.tmp" + g, program + "/system/search.idx.tmp" + g,
        program + "/main/temp.htm.tmp" + g + "-3", program + "/main/img/Nokia_3310.gif.tmp" + g + "-1",
        program + "/userprofile/a.fpf.tmp" + g + "-2", dir / ("config/registry.ini.tmp" + g + "-1")};
    const std::vector<std::string> kept = {
        program + "/system/phones.cfg.tmp" + live,            // this process is at work on it
        program + "/system/phones.db",                         // the catalog
        program + "/main/notes.tmp",                           // not the pattern
        program + "/main/img/photo.tmp12x",                    // not the pattern
        dir / ("config/other.ini.tmp" + g),                    // another program's file
        dir / ("program/system/sub/deep.tmp" + g),             // below the folders swept
    };
    for (const auto& f : stale) WriteFile(f, "x");
    for (const auto& f : kept) {
        fs::create_directories(fs::path(f).parent_path());
        WriteFile(f, "x");
    }
    fs::create_directory(program + "/system/folder.tmp" + g);  // a folder is no file of ours
    EXPECT_EQ(program::RemoveStaleTemporaryFiles(program, dir / "config/registry.ini"),
              static_cast<int>(stale.size()));
    for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
    for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_TRUE(fs::is_directory(program + "/system/folder.tmp" + g));
}

TEST(WriteFileAtomically, KeepsTheOldFilesPermissionsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "p.fpf";
    WriteFile(path, "old");
    ::chmod(path.c_str(), 0600);
    file_io::WriteFileAtomically(path, "new");
    EXPECT_EQ(ReadFile(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(TemporaryFilesIn(dir.path()), 0);
    // A folder that takes no file: the message names it, and nothing is left.
    EXPECT_THROW(file_io::WriteFileAtomically(dir / "no/such/file", "x"), Error);
}

}  // namespace
}  // namespace silvar
