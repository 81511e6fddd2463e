#include "export/office_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

OfficeSandbox::OfficeSandbox() {
    static std::atomic<int> counter{0};
    pipe_ = "silvar_test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

OfficeSandbox::~OfficeSandbox() {
    // Also any office that was started on this test's pipe and not told of.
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
        if (cmdline.find("name=" + pipe_ + ";") == std::string::npos) continue;
        const pid_t group = getpgid(std::stoi(name));
        if (group > 1 && group != getpgrp()) groups_.push_back(group);
    }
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
