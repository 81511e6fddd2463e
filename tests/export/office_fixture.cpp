#include "export/office_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace silvar::testing {
namespace fs = std::filesystem;

std::string OfficeMissing() {
    const std::string missing =
        exporting::MissingOfficeFile(exporting::OfficeSettings::FromEnvironment().programDir);
    return missing.empty() ? std::string()
                           : "the office is not installed (" + missing + " missing)";
}

const std::string& ProfileTemplate() {
    static const std::string path = [] {
        const std::string dir = std::string(SILVAR_BINARY_DIR) + "/office-profile-template";
        const std::string ready = dir + "/.ready";
        const int lock = open((dir + ".lock").c_str(), O_CREAT | O_RDWR, 0644);
        if (lock < 0) throw std::runtime_error("cannot open the profile template's lock");
        flock(lock, LOCK_EX);
        if (!fs::exists(ready)) {
            fs::remove_all(dir);
            const auto s = exporting::OfficeSettings::FromEnvironment();
            std::vector<std::string> args = {s.programDir + "/soffice",
                                             "-env:UserInstallation=" + exporting::FileUrl(dir),
                                             "--headless",
                                             "--terminate_after_init",
                                             "--norestore",
                                             "--nologo",
                                             "--nodefault",
                                             "--nolockcheck"};
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawnattr_t attr;
            posix_spawnattr_init(&attr);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attr, 0);
            pid_t pid = -1;
            if (posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ) != 0)
                throw std::runtime_error("cannot start the office for the profile template");
            posix_spawnattr_destroy(&attr);
            int status = 0;
            waitpid(pid, &status, 0);
            kill(-pid, SIGKILL);
            if (!fs::exists(dir + "/user"))
                throw std::runtime_error("the office made no profile in " + dir);
            FILE* f = fopen(ready.c_str(), "w");
            if (f) fclose(f);
        }
        flock(lock, LOCK_UN);
        close(lock);
        return dir;
    }();
    return path;
}

namespace {

// Process groups of the offices whose pipe name passes the test.
template <class Match>
std::vector<pid_t> OfficeGroups(Match match) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string cmdline;
        try {
            cmdline = ReadFile(entry.path().string() + "/cmdline");
        } catch (const std::exception&) {
            continue;  // ended meanwhile
        }
        const size_t at = cmdline.find("pipe,name=silvar_test_");
        if (at == std::string::npos) continue;
        const size_t start = at + 10, end = cmdline.find(';', start);
        if (end == std::string::npos || !match(cmdline.substr(start, end - start))) continue;
        const pid_t group = getpgid(std::stoi(name));
        if (group > 1 && group != getpgrp()) out.push_back(group);
    }
    return out;
}

}  // namespace

OfficeSandbox::OfficeSandbox() {
    static std::atomic<int> counter{0};
    pipe_ = "silvar_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // An office left by a test process that died before its teardown
    // (pipe silvar_test_<pid>_<n> of a process that no longer runs).
    for (pid_t g : OfficeGroups([](const std::string& pipe) {
             const pid_t owner = std::atoi(pipe.c_str() + std::strlen("silvar_test_"));
             return owner > 0 && kill(owner, 0) != 0 && errno == ESRCH;
         }))
        kill(-g, SIGKILL);
}

OfficeSandbox::~OfficeSandbox() {
    // Also any office that was started on this test's pipe and not told of.
    for (pid_t g : OfficeGroups([this](const std::string& pipe) { return pipe == pipe_; }))
        groups_.push_back(g);
    for (pid_t g : groups_) {
        kill(-g, SIGKILL);
        int status = 0;
        waitpid(g, &status, WNOHANG);
    }
}

exporting::OfficeSettings OfficeSandbox::Settings() const {
    exporting::OfficeSettings s = exporting::OfficeSettings::FromEnvironment();
    s.pipeName = pipe_;
    s.profileDir = dir_ / "profile";
    s.profileTemplate = ProfileTemplate();
    s.cacheDir = dir_ / "cache";
    s.headless = true;
    return s;
}

void OfficeSandbox::Track(pid_t group) {
    if (group > 0) groups_.push_back(group);
}

}  // namespace silvar::testing
