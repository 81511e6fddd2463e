#pragma once
// Real FTP servers on 127.0.0.1 for the update tests, each on a free port of
// its own and serving a folder of the test: pyftpdlib (through Debian's
// python) with the faults a test asks for, and vsftpd unpacked by the
// install script and run unprivileged.
#include <sys/types.h>

#include <string>
#include <vector>

namespace silvar::testing {

class FtpServer {
public:
    // Why the server program cannot run here, or empty when it can.
    static std::string MissingReason();
    // root is the login folder; extra are options of tests/update/ftp_server.py.
    FtpServer(const std::string& root, const std::vector<std::string>& extra = {});
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    int port() const { return port_; }
    // The commands the server received, in order (the password as "****").
    std::vector<std::string> Commands() const;
    static std::string ScriptPath();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string log_;
};

class Vsftpd {
public:
    static std::string Binary();
    static std::string MissingReason();
    // Anonymous login ("anonymous", any password) with root as its folder;
    // with a certificate and key it offers explicit TLS.
    Vsftpd(const std::string& root, const std::string& workDir, const std::string& cert = {},
           const std::string& key = {});
    ~Vsftpd();
    Vsftpd(const Vsftpd&) = delete;
    Vsftpd& operator=(const Vsftpd&) = delete;
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on at the moment.
int FreePort();

// A self-signed certificate for 127.0.0.1 in folder: cert.pem and key.pem;
// false when openssl is missing.
bool MakeCertificate(const std::string& folder);

}  // namespace silvar::testing
