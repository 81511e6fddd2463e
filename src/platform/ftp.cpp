#include "platform/ftp.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

namespace silvar {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Escape(CURL* curl, const std::string& text) {
    char* e = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    std::string out = e ? e : "";
    curl_free(e);
    return out;
}

// Escapes every piece of a path and keeps its slashes, doubled ones too.
std::string EscapePath(CURL* curl, const std::string& path) {
    std::string out, piece;
    for (char c : path) {
        if (c == '/') {
            out += Escape(curl, piece) + "/";
            piece.clear();
        } else {
            piece += c;
        }
    }
    return out + Escape(curl, piece);
}

std::size_t AppendToString(char* data, std::size_t size, std::size_t n, void* target) {
    static_cast<std::string*>(target)->append(data, size * n);
    return size * n;
}

std::size_t Discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// A final reply line: three digits and a blank ("213 12345"); its code, or 0.
int FinalReplyCode(const std::string& line) {
    if (line.size() < 4 || line[3] != ' ') return 0;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// The number of a "213 12345" reply to SIZE, -1 when it holds none.
std::int64_t SizeOf(const std::string& line) {
    std::size_t end = line.size();
    while (end > 4 && line[end - 1] == ' ') --end;
    if (end <= 4) return -1;
    std::int64_t v = -1;
    const auto [p, ec] = std::from_chars(line.data() + 4, line.data() + end, v);
    return ec == std::errc() && p == line.data() + end && v >= 0 ? v : -1;
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// No address was ever connected to: the time went on resolving the name.
bool NeverReached(CURL* curl) {
    char* ip = nullptr;
    curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip);
    return ip == nullptr || *ip == '\0';
}

}  // namespace

bool IsValidFtpHost(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':') return false;
    return true;
}

struct TNMFTP::Request {
    std::string url;
    std::string what;  // the action, for the error text
    bool nobody = false;
    std::string* text = nullptr;       // listing target
    std::FILE* file = nullptr;         // download target
    curl_slist* prequote = nullptr;    // commands sent just before the transfer
};

// A download's target and the count of the bytes written to it.
struct DownloadTarget {
    std::FILE* file;
    std::int64_t* written;
};

static std::size_t WriteToFile(char* data, std::size_t size, std::size_t n, void* target) {
    auto* t = static_cast<DownloadTarget*>(target);
    const std::size_t done = std::fwrite(data, size, n, t->file) * size;
    *t->written += static_cast<std::int64_t>(done);
    return done;
}

TNMFTP::TNMFTP() { GlobalInit(); }

TNMFTP::~TNMFTP() {
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
}

std::string TNMFTP::BaseUrl() const {
    const std::string host = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
    return "ftp://" + host + ":" + std::to_string(Port) + "/";
}

std::string TNMFTP::FolderUrl(const std::string& path) const {
    if (path.empty()) return BaseUrl();
    return BaseUrl() + EscapePath(static_cast<CURL*>(curl_), path) + "/";
}

int TNMFTP::ProgressThunk(void* self, std::int64_t dltotal, std::int64_t dlnow, std::int64_t,
                          std::int64_t) {
    auto* ftp = static_cast<TNMFTP*>(self);
    if (ftp->abort_) return 1;
    // A download reads until the server ends it, so libcurl knows no size:
    // the one the server announced stands in.
    if (ftp->downloading_ && ftp->OnProgress && dlnow > 0)
        ftp->OnProgress(dlnow, dltotal > 0 ? dltotal : std::max<std::int64_t>(0, ftp->sizeReply_));
    return 0;
}

int TNMFTP::DebugThunk(void*, int type, char* data, std::size_t size, void* self) {
    auto* ftp = static_cast<TNMFTP*>(self);
    try {
        switch (type) {
            case CURLINFO_DATA_IN:
                // A listing's bytes as they came off the connection, before
                // libcurl's text-mode line-end conversion.
                if (ftp->rawListing_) ftp->rawListing_->append(data, size);
                break;
            case CURLINFO_HEADER_OUT:
                ftp->CommandSent(std::string_view(data, std::min<std::size_t>(size, 5)));
                break;
            case CURLINFO_HEADER_IN: {
                ftp->replyBuffer_.append(data, size);
                std::size_t end;
                while ((end = ftp->replyBuffer_.find('\n')) != std::string::npos) {
                    std::string line = ftp->replyBuffer_.substr(0, end);
                    ftp->replyBuffer_.erase(0, end + 1);
                    if (!line.empty() && line.back() == '\r') line.pop_back();
                    ftp->ServerReply(line);
                }
                break;
            }
            default:
                break;
        }
    } catch (...) {
        // An event handler's failure must not unwind through libcurl.
    }
    return 0;
}

void TNMFTP::CommandSent(std::string_view command) {
    // Only the command word is looked at, never what follows it: the
    // password is never read.
    if (command == "AUTH ") {
        ++authSent_;
        authPending_ = true;
    } else if (command == "USER ") {
        // Should the refusal of TLS have gone unnoticed, the password at least
        // is not sent before the user is told.
        if (Tls == FtpTls::Try && !tlsUp_) AnnouncePlainLogin();
    }
}

void TNMFTP::ServerReply(const std::string& line) {
    if (line.empty()) return;
    lastReply_ = line;
    const int code = FinalReplyCode(line);
    if (code == 0) return;
    if (authPending_) {
        authPending_ = false;
        if (code == 234 || code == 334) {
            tlsUp_ = true;
        } else if (authSent_ >= 2 && Tls == FtpTls::Try) {
            // libcurl asks for TLS, then for SSL; after the second refusal it
            // logs in in the clear.
            AnnouncePlainLogin();
        }
    }
    if (code == 213) sizeReply_ = SizeOf(line);
}

void TNMFTP::AnnouncePlainLogin() {
    if (plainAnnounced_) return;
    plainAnnounced_ = true;
    if (OnPlainLogin) OnPlainLogin();
}

void TNMFTP::Perform(Request& r) {
    auto* curl = static_cast<CURL*>(curl_);
    const long timeout = TimeoutSeconds > 0 ? TimeoutSeconds : 30;
    curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, UserID.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, Password.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(curl, CURLOPT_FTPPORT, Passive ? nullptr : "-");
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(Tls == FtpTls::Off   ? CURLUSESSL_NONE
                                       : Tls == FtpTls::Try ? CURLUSESSL_TRY
                                                            : CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    if (!CaFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, CaFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, timeout * 1000);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TNMFTP::ProgressThunk);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &TNMFTP::DebugThunk);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(curl, CURLOPT_NOBODY, r.nobody ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    // A download reads every byte until the server closes the data
    // connection, not only as many as its SIZE reply announced: a short SIZE
    // or a file that grows must show as a difference, not as a cut file.
    curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(curl, CURLOPT_PREQUOTE, r.prequote);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024);
    DownloadTarget target{r.file, &received_};
    if (r.text) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendToString);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, r.text);
    } else if (r.file) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    } else {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);
    }
    lastReply_.clear();
    replyBuffer_.clear();
    if (abort_) Fail(CURLE_ABORTED_BY_CALLBACK, r.what);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) Fail(rc, r.what);
}

void TNMFTP::Fail(int code, const std::string& what) {
    auto* curl = static_cast<CURL*>(curl_);
    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    const std::string server = "сервер обновлений " + Host + ":" + std::to_string(Port);
    const std::string answer = lastReply_.empty() ? "" : " Ответ сервера: " + lastReply_;
    using K = FtpError::Kind;
    K kind = K::Failure;
    std::string text;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            kind = K::InvalidHost;
            text = "Не найден сервер обновлений \"" + Host + "\": имя не удаётся разрешить.";
            break;
        case CURLE_COULDNT_CONNECT:
            kind = K::ConnectionFailed;
            text = "Не удалось подключиться: " + server + " не принимает соединение.";
            break;
        case CURLE_LOGIN_DENIED:
            kind = K::LoginRefused;
            text = "Вход не выполнен: " + server + " отклонил пользователя \"" + UserID +
                   "\" с этим паролем." + answer;
            break;
        case CURLE_ABORTED_BY_CALLBACK:
            kind = K::Aborted;
            text = "Обновление прервано пользователем.";
            break;
        case CURLE_USE_SSL_FAILED:
            text = "Защищённое соединение не установлено: " + server +
                   " не поддерживает TLS, а настройки его требуют.";
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            text = "Защищённое соединение не установлено: сертификат, который прислал " + server +
                   ", не прошёл проверку.";
            break;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
            text =
                "Защищённое соединение не установлено (" + server + ", " + what + "): ошибка TLS.";
            break;
        case CURLE_OPERATION_TIMEDOUT:
            if (!connected_ && reply == 0 && NeverReached(curl)) {
                // The name did not resolve in time: the same as a name that
                // does not resolve.
                kind = K::InvalidHost;
                text = "Не найден сервер обновлений \"" + Host +
                       "\": имя не удалось разрешить за " + std::to_string(TimeoutSeconds) + " с.";
            } else if (!connected_ && reply >= 400) {
                kind = K::ConnectionFailed;
                text = "Соединение не установлено: " + server + " отказал в обслуживании." + answer;
            } else {
                kind = K::TimedOut;
                text = "Время ожидания истекло: " + server + " не отвечает " +
                       std::to_string(TimeoutSeconds) + " с (" + what + ").";
            }
            break;
        case CURLE_PARTIAL_FILE:
            if (reply >= 400) {
                // The data came to its end, but the server did not confirm it.
                text = "Ошибка: " + server + " не подтвердил успешное окончание операции \"" +
                       what + "\"." + answer;
                break;
            }
            [[fallthrough]];
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            text = "Соединение оборвалось: " + server + " закрыл его во время операции \"" + what +
                   "\".";
            break;
        case CURLE_WRITE_ERROR:
            text = "Не удалось записать файл на диск (" + what + ").";
            break;
        default:
            if (reply >= 400) {
                text = "Ошибка: " + server + " не выполнил операцию \"" + what + "\"." + answer;
            } else {
                text = "Ошибка связи с сервером обновлений " + Host + ":" + std::to_string(Port) +
                       " (" + what + "): " + curl_easy_strerror(static_cast<CURLcode>(code));
            }
            break;
    }
    if (!connected_ && kind != K::Aborted && reply >= 400 && kind == K::Failure &&
        code != CURLE_LOGIN_DENIED)
        kind = K::ConnectionFailed;
    throw FtpError(kind, text);
}

void TNMFTP::Connect() {
    if (connected_) return;
    if (!IsValidFtpHost(Host))
        throw FtpError(FtpError::Kind::InvalidHost,
                       "Недопустимое имя сервера обновлений \"" + Host +
                           "\": допустимы латинские буквы, цифры, точка, дефис и двоеточие.");
    if (Port < 1 || Port > 65535)
        throw FtpError(FtpError::Kind::ConnectionFailed,
                       "Недопустимый порт сервера обновлений: " + std::to_string(Port) + ".");
    // libcurl's active-mode data connections do not come up under TLS: the
    // transfer would hang until the time-out.
    if (!Passive && Tls != FtpTls::Off)
        throw FtpError(FtpError::Kind::ConnectionFailed,
                       "Активный режим передачи данных (UpdatePassive=0) работает только без "
                       "шифрования (UpdateTls=off): измените один из параметров.");
    if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
    curl_ = curl_easy_init();
    folder_.clear();
    binary_ = false;
    authSent_ = 0;
    authPending_ = tlsUp_ = plainAnnounced_ = false;
    Request r{BaseUrl(), "вход на сервер", true};
    try {
        Perform(r);
    } catch (const FtpError& e) {
        curl_easy_cleanup(static_cast<CURL*>(curl_));
        curl_ = nullptr;
        switch (e.kind()) {
            case FtpError::Kind::InvalidHost: {
                bool handled = false;
                if (OnInvalidHost) OnInvalidHost(handled);
                break;
            }
            case FtpError::Kind::LoginRefused:
            case FtpError::Kind::Aborted:
                if (OnDisconnect) OnDisconnect();
                break;
            default:
                if (OnConnectionFailed) OnConnectionFailed();
                break;
        }
        throw;
    }
    connected_ = true;
    if (OnConnect) OnConnect();
}

void TNMFTP::ChangeDir(const std::string& path) {
    Request r{FolderUrl(path), "переход в папку \"" + path + "\"", true};
    try {
        Perform(r);
    } catch (const FtpError&) {
        Disconnect();
        throw;
    }
    folder_ = path;
}

void TNMFTP::List() {
    std::string delivered, raw;
    Request r{FolderUrl(folder_), "список папки \"" + folder_ + "\"", false, &delivered};
    rawListing_ = &raw;
    try {
        Perform(r);
    } catch (const FtpError&) {
        rawListing_ = nullptr;
        Disconnect();
        throw;
    }
    rawListing_ = nullptr;
    // The conversion only ever shortens the data: a raw copy shorter than what
    // was delivered means libcurl did not show the data as it came.
    if (raw.size() < delivered.size()) {
        Disconnect();
        throw FtpError(FtpError::Kind::Failure,
                       "Список папки \"" + folder_ + "\" на сервере обновлений " + Host + ":" +
                           std::to_string(Port) + " не удалось прочитать без искажений.");
    }
    // Lines end at "\n"; a "\r" just before it belongs to the line end, any
    // other "\r" to the line.
    std::size_t start = 0;
    while (start < raw.size()) {
        std::size_t end = raw.find('\n', start);
        if (end == std::string::npos) end = raw.size();
        std::string line = raw.substr(start, end - start);
        if (end < raw.size() && !line.empty() && line.back() == '\r') line.pop_back();
        if (OnListItem) OnListItem(line);
        start = end + 1;
    }
}

void TNMFTP::Download(const std::string& remoteName, const std::string& localPath,
                      std::int64_t listedSize) {
    namespace fs = std::filesystem;
    const std::string what = "загрузка файла \"" + remoteName + "\"";
    // The name also stands in a command line of its own (SIZE): a line break
    // or NUL would end that command and start another.
    if (remoteName.empty() ||
        remoteName.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        Disconnect();
        throw FtpError(FtpError::Kind::Failure,
                       "Недопустимое имя файла на сервере обновлений: имя пустое или в нём есть "
                       "перевод строки.");
    }
    fs::path target(localPath);
    std::string temp = (target.parent_path() / ".silvar-download-XXXXXX").string();
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        Disconnect();
        throw FtpError(
            FtpError::Kind::Failure,
            "Не удалось создать файл в папке \"" + target.parent_path().string() + "\": " + reason);
    }
    std::FILE* file = fdopen(fd, "wb");
    const std::unique_ptr<curl_slist, SlistFree> size(
        curl_slist_append(nullptr, ("SIZE " + remoteName).c_str()));
    Request r{FolderUrl(folder_) + Escape(static_cast<CURL*>(curl_), remoteName), what, false,
              nullptr, file, size.get()};
    sizeReply_ = -1;
    received_ = 0;
    downloading_ = true;
    try {
        Perform(r);
    } catch (const FtpError&) {
        downloading_ = false;
        std::fclose(file);
        ::unlink(temp.c_str());
        Disconnect();
        throw;
    }
    downloading_ = false;
    const bool written = std::fflush(file) == 0 && std::fclose(file) == 0;
    // Complete only when the bytes received are the bytes announced.
    if (written && (sizeReply_ < 0 || received_ != sizeReply_ ||
                    (listedSize >= 0 && received_ != listedSize))) {
        ::unlink(temp.c_str());
        Disconnect();
        const std::string server = "сервер обновлений " + Host + ":" + std::to_string(Port);
        if (sizeReply_ < 0)
            throw FtpError(FtpError::Kind::Failure,
                           "Файл \"" + remoteName + "\" не принят: " + server +
                               " не сообщил его размер." +
                               (lastReply_.empty() ? "" : " Ответ сервера: " + lastReply_));
        std::string announced = std::to_string(sizeReply_) + " (ответ на SIZE)";
        if (listedSize >= 0) announced += " и " + std::to_string(listedSize) + " (список папки)";
        throw FtpError(FtpError::Kind::Failure,
                       "Файл \"" + remoteName + "\" получен не полностью или изменился во время "
                       "загрузки: получено " + std::to_string(received_) + " байт, а " + server +
                           " объявил " + announced + ". Прежний файл оставлен без изменений.");
    }
    std::error_code ec;
    if (written) fs::rename(temp, target, ec);
    if (!written || ec) {
        ::unlink(temp.c_str());
        Disconnect();
        throw FtpError(FtpError::Kind::Failure,
                       "Не удалось записать файл \"" + localPath +
                           "\": " + (ec ? ec.message() : std::string(std::strerror(errno))));
    }
}

void TNMFTP::Disconnect() {
    if (!connected_) return;
    connected_ = false;
    if (curl_) {
        // A short wait for the reply to QUIT: the session is over either way.
        curl_easy_setopt(static_cast<CURL*>(curl_), CURLOPT_SERVER_RESPONSE_TIMEOUT, 2L);
        curl_easy_cleanup(static_cast<CURL*>(curl_));
        curl_ = nullptr;
    }
    if (OnDisconnect) OnDisconnect();
}

}  // namespace silvar
