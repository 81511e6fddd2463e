#include "update/ftp_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace silvar::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

pid_t Spawn(const std::vector<std::string>& argv, int stdoutFd, const std::string& ldPath = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A test that is killed takes its server with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (stdoutFd >= 0) dup2(stdoutFd, 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        if (!ldPath.empty()) setenv("LD_LIBRARY_PATH", ldPath.c_str(), 1);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

int Run(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

std::string FtpServer::ScriptPath() { return SILVAR_SOURCE_DIR "/tests/update/ftp_server.py"; }

std::string FtpServer::MissingReason() {
    if (access(kPython, X_OK) != 0) return "no /usr/bin/python3";
    if (Run(std::string(kPython) + " -c 'import pyftpdlib' 2>/dev/null") != 0)
        return "pyftpdlib is not installed (python3-pyftpdlib)";
    return {};
}

FtpServer::FtpServer(const std::string& root, const std::vector<std::string>& extra) {
    log_ = root + ".commands.log";
    std::vector<std::string> argv = {kPython, ScriptPath(), "--root", root, "--log", log_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = Spawn(argv, fds[1]);
    close(fds[1]);
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[64];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
    }
    close(fds[0]);
    if (out.rfind("PORT ", 0) != 0) {
        Stop(pid_);
        throw std::runtime_error("the test FTP server did not start: " + out);
    }
    port_ = std::stoi(out.substr(5));
}

FtpServer::~FtpServer() { Stop(pid_); }

std::vector<std::string> FtpServer::Commands() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Vsftpd::Binary() { return SILVAR_SOURCE_DIR "/.test-tools/vsftpd/usr/sbin/vsftpd"; }

std::string Vsftpd::MissingReason() {
    if (access(Binary().c_str(), X_OK) != 0)
        return "vsftpd is not unpacked at " + Binary() + " (run scripts/install-deps.sh)";
    return {};
}

Vsftpd::Vsftpd(const std::string& root, const std::string& workDir, const std::string& cert,
               const std::string& key) {
    const std::string tools = SILVAR_SOURCE_DIR "/.test-tools/vsftpd";
    const passwd* pw = getpwuid(getuid());
    const std::string user = pw ? pw->pw_name : "root";
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreePort();
        const std::string conf = workDir + "/vsftpd.conf";
        std::ofstream(conf) << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port_
                            << "\nbackground=NO\nrun_as_launching_user=YES\n"
                               "anonymous_enable=YES\nno_anon_password=YES\nanon_root="
                            << root
                            << "\nlocal_enable=NO\nwrite_enable=NO\nseccomp_sandbox=NO\n"
                               "connect_from_port_20=NO\npasv_address=127.0.0.1\n"
                               "check_shell=NO\nanon_world_readable_only=NO\n"
                               "xferlog_enable=NO\nsecure_chroot_dir="
                            << root << "\nftp_username=" << user << "\nnopriv_user=" << user
                            << "\n";
        if (!cert.empty())
            std::ofstream(conf, std::ios::app)
                << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=NO\n"
                   "force_anon_data_ssl=NO\nrsa_cert_file="
                << cert << "\nrsa_private_key_file=" << key << "\n";
        pid_ = Spawn({Binary(), conf}, -1, tools + "/usr/lib/x86_64-linux-gnu");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Listening(port_)) return;
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;  // the port was taken: again
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop(pid_);
        pid_ = -1;
    }
    throw std::runtime_error("vsftpd did not start");
}

Vsftpd::~Vsftpd() { Stop(pid_); }

bool MakeCertificate(const std::string& folder) {
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        folder + "/key.pem' -out '" + folder + "/cert.pem' >/dev/null 2>&1";
    return Run(cmd) == 0;
}

}  // namespace silvar::testing
