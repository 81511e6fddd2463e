#include "export/office_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/errors.h"

extern char** environ;

namespace silvar::exporting {
namespace fs = std::filesystem;

#ifndef SILVAR_DEFAULT_OFFICE_DIR
#define SILVAR_DEFAULT_OFFICE_DIR "/usr/lib/libreoffice/program"
#endif

namespace {

std::string Env(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string ExecutableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// The office module: beside the program in the build tree, in lib/silvar of
// an installed one.
std::string DefaultModulePath() {
    const std::string beside = ExecutableDir() + "/silvar_office.so";
    std::error_code ec;
    if (fs::exists(beside, ec)) return beside;
    return (fs::path(ExecutableDir()).parent_path() / "lib/silvar/silvar_office.so").string();
}

std::string DataHome() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return x;
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.local/share";
    return fs::temp_directory_path().string();
}

}  // namespace

OfficeSettings OfficeSettings::FromEnvironment() {
    OfficeSettings s;
    s.programDir = Env("SILVAR_OFFICE_DIR", SILVAR_DEFAULT_OFFICE_DIR);
    s.modulePath = Env("SILVAR_OFFICE_MODULE", DefaultModulePath());
    s.pipeName = Env("SILVAR_OFFICE_PIPE", "silvar_office_" + std::to_string(getuid()));
    s.profileDir = Env("SILVAR_OFFICE_PROFILE", DataHome() + "/silvar/office-profile");
    s.profileTemplate = Env("SILVAR_OFFICE_PROFILE_TEMPLATE", "");
    s.cacheDir = Env("SILVAR_OFFICE_CACHE", "");
    s.headless = Env("SILVAR_OFFICE_HEADLESS", "") == "1";
    return s;
}

std::string MissingOfficeFile(const std::string& programDir) {
    for (const char* f : {"soffice", "fundamentalrc", "types.rdb", "libuno_sal.so.3",
                          "libuno_cppu.so.3", "libuno_cppuhelpergcc3.so.3"}) {
        const std::string path = programDir + "/" + f;
        if (access(path.c_str(), R_OK) != 0) return path;
    }
    if (access((programDir + "/soffice").c_str(), X_OK) != 0) return programDir + "/soffice";
    return {};
}

std::string FileUrl(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

void OfficeProcess::Start(const OfficeSettings& s) {
    std::error_code ec;
    if (!s.profileTemplate.empty() && !fs::exists(s.profileDir)) {
        fs::create_directories(fs::path(s.profileDir).parent_path(), ec);
        fs::copy(s.profileTemplate, s.profileDir, fs::copy_options::recursive, ec);
        if (ec)
            throw Error("Не удалось скопировать профиль текстового процессора в " + s.profileDir +
                        ": " + ec.message());
    }
    fs::create_directories(s.profileDir, ec);

    std::vector<std::string> args = {
        s.programDir + "/soffice",
        "-env:UserInstallation=" + FileUrl(s.profileDir),
        "--accept=pipe,name=" + s.pipeName + ";urp;StarOffice.ComponentContext",
        "--norestore",
        "--nologo",
        "--nodefault",
        "--nolockcheck"};
    if (s.headless) args.push_back("--headless");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (!s.cacheDir.empty() && std::strncmp(*e, "XDG_CACHE_HOME=", 15) == 0) continue;
        env.emplace_back(*e);
    }
    if (!s.cacheDir.empty()) {
        fs::create_directories(s.cacheDir, ec);
        env.push_back("XDG_CACHE_HOME=" + s.cacheDir);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // The office outlives the program and must not hold its output open
    // (a caller reading it to the end would wait for the office).
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &files, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        throw Error("Не удалось запустить текстовый процессор " + args[0] + ": " +
                    std::strerror(rc));
    pid_ = pid;
    group_ = pid;
}

bool OfficeProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    pid_ = -1;
    return false;
}

void OfficeProcess::Stop(int graceMs) {
    if (group_ <= 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(-group_, SIGKILL);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    group_ = -1;
}

}  // namespace silvar::exporting
