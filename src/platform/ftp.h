#pragma once
// TNMFTP: the program's FTP client over libcurl. One easy handle carries the
// whole session (one control connection); every operation blocks the calling
// thread until the server has answered, so the update runs it off the window's
// thread. Events are plain callbacks raised on the calling thread.
//
// Paths are sent as given ("CWD update//update1"): a folder is entered with one
// CWD from the login folder, whatever folder the previous step left current.
// Errors throw FtpError with a Russian text that names the server or file and
// carries the server's reply; the password is never part of any text.
//
// Listings arrive as the server sent their bytes: libcurl lists in text mode
// and turns every lone CR into a line break, which would split a name such as
// "cr\rlf" into two other names, so the listing is taken from the data as it
// came off the connection. A download counts as complete only when its bytes
// match the size the server announced and the server confirmed the transfer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace silvar {

enum class FtpTls {
    Off,      // plain FTP
    Try,      // explicit FTPS (AUTH TLS) where the server offers it, plain otherwise
    Require,  // explicit FTPS or no connection
};

class FtpError : public Error {
public:
    enum class Kind { Failure, InvalidHost, ConnectionFailed, LoginRefused, TimedOut, Aborted };
    FtpError(Kind kind, const std::string& text) : Error(text), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class TNMFTP {
public:
    TNMFTP();
    ~TNMFTP();
    TNMFTP(const TNMFTP&) = delete;
    TNMFTP& operator=(const TNMFTP&) = delete;

    // ---- connection values
    std::string Host;
    std::string UserID;
    std::string Password;
    int Port = 21;
    bool Passive = true;
    FtpTls Tls = FtpTls::Try;
    std::string CaFile;       // certificates to trust besides the system's; empty: the system's
    int TimeoutSeconds = 30;  // connect, each reply, and a transfer that moves nothing

    // ---- events
    std::function<void()> OnConnect;
    std::function<void(const std::string& line)> OnListItem;
    std::function<void()> OnDisconnect;
    std::function<void(bool& handled)> OnInvalidHost;
    std::function<void()> OnConnectionFailed;
    // With Tls Try: the server refused TLS, so the login that follows goes in
    // the clear. Raised before the login is sent.
    std::function<void()> OnPlainLogin;
    // Bytes of the current download so far and its size (0 when the server
    // did not say).
    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;

    // ---- operations
    // Connects and logs in, then raises OnConnect. Does nothing while connected.
    void Connect();
    bool Connected() const { return connected_; }
    // "CWD " + path from the login folder; an error reply throws.
    void ChangeDir(const std::string& path);
    // "LIST" of the current folder; every line reaches OnListItem before it
    // returns, without its line end ("\r\n" or "\n") and otherwise byte for
    // byte as the server sent it: a CR inside a name stays in it.
    void List();
    // Binary transfer for the following downloads.
    void SetBinary() { binary_ = true; }
    // "SIZE " + name, then "RETR " + name in the current folder into localPath.
    // The file is written under a temporary name in the same folder and renamed
    // over localPath only when complete: every byte until the server closed the
    // data connection, as many as its SIZE reply announced and as listedSize
    // (the size its listing showed; -1 when the listing showed none), and the
    // transfer ended with the server's success reply. Anything else throws and
    // leaves no half file under a real name and the earlier file as it was.
    void Download(const std::string& remoteName, const std::string& localPath,
                  std::int64_t listedSize = -1);
    // "QUIT", then OnDisconnect. Does nothing when not connected.
    void Disconnect();

    // Makes the operation under way (on another thread) end soon with an
    // Aborted error; every later operation fails the same way.
    void Abort() { abort_ = true; }
    bool Aborting() const { return abort_; }

    // The server's last reply line ("550 No such file").
    const std::string& LastReply() const { return lastReply_; }

private:
    struct Request;
    void Perform(Request& request);
    std::string BaseUrl() const;
    std::string FolderUrl(const std::string& path) const;
    [[noreturn]] void Fail(int code, const std::string& what);
    static int ProgressThunk(void* self, std::int64_t dltotal, std::int64_t dlnow, std::int64_t,
                             std::int64_t);
    static int DebugThunk(void* handle, int type, char* data, std::size_t size, void* self);
    void ServerReply(const std::string& line);
    void CommandSent(std::string_view command);
    void AnnouncePlainLogin();

    void* curl_ = nullptr;  // CURL*
    bool connected_ = false;
    bool binary_ = false;
    std::atomic<bool> abort_{false};
    std::string folder_;  // the folder the next list or download works in
    std::string lastReply_;
    std::string replyBuffer_;
    std::string* rawListing_ = nullptr;  // where the listing's bytes go during a LIST
    std::int64_t sizeReply_ = -1;        // the number of the last "213" reply, -1: none
    std::int64_t received_ = 0;          // bytes of the current download written
    bool downloading_ = false;
    // The TLS negotiation of the login: AUTH commands sent and refused.
    int authSent_ = 0;
    bool authPending_ = false;
    bool tlsUp_ = false;
    bool plainAnnounced_ = false;
    char errorBuffer_[256] = {};
};

// True for a host name or address that can stand in an address as it is:
// letters, digits, '.', '-' and, for an IPv6 address, ':'.
bool IsValidFtpHost(const std::string& host);

}  // namespace silvar
