#include "update/update_run.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/program.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace silvar::update {

namespace fs = std::filesystem;

// ---- settings

namespace {

constexpr std::string_view kRoot = Registry::kLocalMachine;

std::optional<int> ToInt(const std::string& text) {
    int v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end) return std::nullopt;
    return v;
}

}  // namespace

std::string TlsSettingText(FtpTls tls) {
    switch (tls) {
        case FtpTls::Off:
            return "off";
        case FtpTls::Require:
            return "require";
        default:
            return "try";
    }
}

UpdateSettings ReadUpdateSettings(const Registry& registry) {
    UpdateSettings s;
    const auto key = program::kUpdateKey;
    if (!registry.KeyExists(kRoot, key)) return s;
    auto read = [&](std::string_view name) { return registry.ReadString(kRoot, key, name); };
    if (std::string v = read("UpdateHost"); !v.empty()) s.host = v;
    if (std::string v = read("UpdateUser"); !v.empty()) s.user = v;
    if (auto v = ToInt(read("UpdatePort")); v && *v > 0 && *v < 65536) s.port = *v;
    const std::string tls = read("UpdateTls");
    if (tls == "off") s.tls = FtpTls::Off;
    if (tls == "require") s.tls = FtpTls::Require;
    if (read("UpdatePassive") == "0") s.passive = false;
    if (auto v = ToInt(read("UpdateTimeout")); v && *v > 0) s.timeoutSeconds = *v;
    s.caFile = read("UpdateCaFile");
    return s;
}

void WriteUpdateSettings(Registry& registry, const UpdateSettings& s) {
    const auto key = program::kUpdateKey;
    registry.CreateKey(kRoot, key);
    registry.WriteString(kRoot, key, "UpdateHost", s.host);
    registry.WriteString(kRoot, key, "UpdateUser", s.user);
    registry.WriteString(kRoot, key, "UpdatePort", std::to_string(s.port));
    registry.WriteString(kRoot, key, "UpdateTls", TlsSettingText(s.tls));
    registry.WriteString(kRoot, key, "UpdatePassive", s.passive ? "1" : "0");
    registry.WriteString(kRoot, key, "UpdateTimeout", std::to_string(s.timeoutSeconds));
    registry.WriteString(kRoot, key, "UpdateCaFile", s.caFile);
}

// ---- log lines

std::string TimePrefix(int hours, int minutes, int seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%2d:%02d:%02d | ", hours, minutes, seconds);
    return buf;
}

std::string TimePrefix() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return TimePrefix(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// ---- the run

namespace {

bool IsUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s[i];
        const int extra = c < 0x80         ? 0
                          : (c >> 5) == 6  ? 1
                          : (c >> 4) == 14 ? 2
                          : (c >> 3) == 30 ? 3
                                           : -1;
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += extra + 1;
    }
    return true;
}

// A server's name as the log shows it: Windows-1251 where it is not UTF-8,
// control characters as "?", and a very long name cut to its first 60
// characters and "…".
std::string ShownName(const std::string& name) {
    constexpr std::size_t kShown = 60;
    std::string clean;
    for (unsigned char c : name) clean += (c < 0x20 || c == 0x7f) ? '?' : static_cast<char>(c);
    std::string shown = IsUtf8(clean) ? clean : text::Cp1251ToUtf8(clean);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if ((static_cast<unsigned char>(shown[i]) & 0xC0) == 0x80) continue;  // inside a character
        if (++chars > kShown + 4) {
            // Far enough past the limit to be worth cutting: back to the limit.
            std::size_t cut = 0, n = 0;
            while (cut < shown.size()) {
                if ((static_cast<unsigned char>(shown[cut]) & 0xC0) != 0x80 && n++ == kShown) break;
                ++cut;
            }
            return shown.substr(0, cut) + "…";
        }
    }
    return shown;
}

// The longest name, in bytes, the file system of folder holds.
std::size_t NameMaxOf(const std::string& folder) {
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? std::min<std::size_t>(static_cast<std::size_t>(max), MaxNameBytes)
                   : MaxNameBytes;
}

// Folders of runs whose process has ended (killed in the middle of a run):
// "update.fetch-<pid>-<n>" with no process <pid>.
void RemoveStaleRunFolders(const std::string& programFolder) {
    std::error_code ec;
    for (fs::directory_iterator it(programFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(RunFolderPrefix, 0) != 0) continue;
        const std::string_view rest = std::string_view(name).substr(RunFolderPrefix.size());
        long pid = 0;
        const auto [p, perr] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
        if (perr != std::errc() || p == rest.data() || p == rest.data() + rest.size() || *p != '-')
            continue;
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code removeError;
        if (fs::is_directory(fs::symlink_status(it->path(), removeError)))
            fs::remove_all(it->path(), removeError);
    }
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

void CreateFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path))
        throw Error("Не удалось создать папку \"" + path +
                    "\": " + (ec ? ec.message() : "на её месте есть файл"));
}

}  // namespace

UpdateRun::UpdateRun(std::string programFolder, const UpdateSettings& settings,
                     std::string password, UpdateLog& log)
    : programFolder_(std::move(programFolder)), log_(log) {
    NMFTP1.Host = settings.host;
    NMFTP1.UserID = settings.user;
    NMFTP1.Password = std::move(password);
    NMFTP1.Port = settings.port;
    NMFTP1.Passive = settings.passive;
    NMFTP1.Tls = settings.tls;
    NMFTP1.CaFile = settings.caFile;
    NMFTP1.TimeoutSeconds = settings.timeoutSeconds;
    NMFTP1.OnConnect = [this] { NMFTP1Connect(); };
    NMFTP1.OnListItem = [this](const std::string& line) { NMFTP1ListItem(line); };
    NMFTP1.OnDisconnect = [this] { NMFTP1Disconnect(); };
    NMFTP1.OnInvalidHost = [this](bool& handled) { NMFTP1InvalidHost(handled); };
    NMFTP1.OnConnectionFailed = [this] { NMFTP1ConnectionFailed(); };
    NMFTP1.OnPlainLogin = [this] { NMFTP1PlainLogin(); };
    NMFTP1.OnProgress = [this, last = -1](std::int64_t done, std::int64_t total) mutable {
        const int percent =
            total > 0 ? static_cast<int>(std::min<std::int64_t>(100, done * 100 / total)) : 0;
        if (percent != last) log_.Progress(last = percent);
    };
}

void UpdateRun::AddLogLine(const std::string& text) { log_.AddLine(TimePrefix() + text); }

void UpdateRun::NMFTP1ListItem(const std::string& listing) { ServerListing_.push_back(listing); }
void UpdateRun::NMFTP1Disconnect() { AddLogLine("Соединение разорвано!"); }
void UpdateRun::NMFTP1InvalidHost(bool& handled) {
    AddLogLine("Файловый сервер временно недоступен, либо неустановлено сетевое подключение!");
    handled = false;
}
void UpdateRun::NMFTP1ConnectionFailed() { AddLogLine("Соединение не установлено!"); }
void UpdateRun::NMFTP1PlainLogin() {
    AddLogLine(
        "Сервер не поддерживает шифрование (TLS): имя пользователя и пароль будут переданы "
        "открытым текстом.");
}

bool UpdateRun::ListingHasEntry(std::string_view name) const {
    for (const std::string& line : ServerListing_)
        if (EntryNameOf(line) == name) return true;
    return false;
}

std::int64_t UpdateRun::ListedSize(std::string_view name) const {
    for (const std::string& line : ServerListing_)
        if (const auto e = ParseListingLine(line); e && e->name == name) return e->size;
    return -1;
}

void UpdateRun::Execute() {
    log_.ClearLog();
    log_.Progress(0);
    AddLogLine("Подключение к серверу...");
    try {
        NMFTP1.Connect();
    } catch (const FtpError& e) {
        DropRunFolder();
        NMFTP1.Disconnect();
        if (e.kind() != FtpError::Kind::Aborted) throw;
        AddLogLine("Обновление прервано!");
    } catch (...) {
        DropRunFolder();
        NMFTP1.Disconnect();
        throw;
    }
    // A run that ended before its end (a table file missing) leaves the
    // staging folder as it was.
    DropRunFolder();
}

void UpdateRun::CreateRunFolder() {
    RemoveStaleRunFolders(programFolder_);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = programFolder_ + "//" + std::string(RunFolderPrefix) +
                                 std::to_string(::getpid()) + "-" + std::to_string(++counter);
        std::error_code ec;
        if (fs::create_directory(path, ec)) {
            runFolder_ = path;
            return;
        }
        if (ec)
            throw Error("Не удалось создать папку \"" + path + "\" для загрузки обновления: " +
                        ec.message());
    }
    throw Error("Не удалось создать папку для загрузки обновления в \"" + programFolder_ + "\".");
}

void UpdateRun::PutInPlace() {
    const std::string staging = StagingFolder();
    // One step where the file system can swap two folders: update/ holds the
    // earlier update or the new one, never a part of either.
    if (::renameat2(AT_FDCWD, runFolder_.c_str(), AT_FDCWD, staging.c_str(), RENAME_EXCHANGE) ==
        0) {
        DropRunFolder();  // now the earlier update
        return;
    }
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == ENOTSUP) {
        // No swap here: the earlier update steps aside first.
        const std::string aside = runFolder_ + ".old";
        std::error_code ec;
        fs::rename(staging, aside, ec);
        if (!ec || ec == std::errc::no_such_file_or_directory) {
            if (::rename(runFolder_.c_str(), staging.c_str()) == 0) {
                runFolder_ = aside;
                DropRunFolder();
                return;
            }
            err = errno;
            fs::rename(aside, staging, ec);  // the earlier update back in place
        } else {
            err = ec.value();
        }
    }
    throw Error("Не удалось поставить загруженное обновление на место папки \"" + staging +
                "\": " + std::strerror(err) + ". Прежнее содержимое папки оставлено.");
}

void UpdateRun::DropRunFolder() noexcept {
    if (runFolder_.empty()) return;
    std::error_code ec;
    fs::remove_all(runFolder_, ec);
    runFolder_.clear();
}

void UpdateRun::ChangeDirAndList(const std::string& path) {
    ServerListing_.clear();
    NMFTP1.ChangeDir(path);
    NMFTP1.List();
}

void UpdateRun::Download(const std::string& name, const std::string& localPath,
                         std::int64_t listedSize) {
    log_.Progress(0);
    NMFTP1.Download(name, localPath, listedSize);
    log_.Progress(100);
}

void UpdateRun::ShowInformation(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    log_.ReplaceLog(SplitLines(text.str()));
    log_.AddLine(">");
}

void UpdateRun::NMFTP1Connect() {
    const std::string F = std::string(UpdateFolderPrefix) + std::to_string(UpdateNumber);
    const std::string R = std::string(UpdateRootFolder) + "//" + F;
    AddLogLine("Успешно!");
    ChangeDirAndList(std::string(UpdateRootFolder));
    AddLogLine("Поиск обновления...");
    if (!ListingHasEntry(F)) {
        log_.ShowNoUpdateMessage([this] { return Aborting(); });
        AddLogLine("Обновление не требуется!");
        NMFTP1.Disconnect();
        ServerListing_.clear();
        return;
    }
    AddLogLine("Обновление найдено!");
    ChangeDirAndList(R);
    NMFTP1.SetBinary();
    CreateFolder(StagingFolder());
    CreateRunFolder();
    AddLogLine("Информация об обновлении...");
    const std::string staging = runFolder_ + "//";
    if (ListingHasEntry(UpdateFiles[0])) {
        Download(std::string(UpdateFiles[0]), staging + std::string(UpdateFiles[0]),
                 ListedSize(UpdateFiles[0]));
        ShowInformation(staging + std::string(UpdateFiles[0]));
    } else {
        AddLogLine("Нет информации об обновлении.");
    }
    AddLogLine("Закачка обновления...");
    for (std::string_view name : {UpdateFiles[1], UpdateFiles[2]}) {
        if (!ListingHasEntry(name)) {
            AddLogLine("Ошибка: Нет необходимого файла на сервере. Обратитесь к разработчику!");
            DropRunFolder();
            NMFTP1.Disconnect();
            ServerListing_.clear();
            return;
        }
        Download(std::string(name), staging + std::string(name), ListedSize(name));
    }
    FetchFolder(UpdateMainFolder, R);
    FetchFolder(UpdateInfoFolder, R);
    PutInPlace();
    AddLogLine("Успешно!");
    AddLogLine("Установка обновления...");
    if (InstallStaged) InstallStaged([this](const std::string& line) { AddLogLine(line); });
    log_.Progress(100);
    NMFTP1.Disconnect();
}

void UpdateRun::FetchFolder(std::string_view name, const std::string& updatePath) {
    if (!ListingHasEntry(name)) return;
    const std::string folder = std::string(name);
    ChangeDirAndList(updatePath + "//" + folder);
    const std::string local = runFolder_ + "//" + folder;
    CreateFolder(local);
    const std::size_t maxBytes = NameMaxOf(local);
    const std::vector<std::string> lines = ServerListing_;
    for (const std::string& line : lines) {
        const auto entry = ParseListingLine(line);
        // Summary lines and folders carry nothing to fetch.
        if (!entry || entry->folder) continue;
        // A name that would leave the folder, that holds a control character
        // (a CR would make it another name on the way) or that is longer than
        // the file system holds is skipped; the run goes on.
        if (!IsSafeEntryName(entry->name, maxBytes)) {
            AddLogLine("Пропущен файл с недопустимым именем: \"" + ShownName(entry->name) + "\"");
            continue;
        }
        Download(entry->name, local + "//" + entry->name, entry->size);
    }
    ChangeDirAndList(updatePath);
}

// ---- on a thread of its own

BackgroundUpdate::BackgroundUpdate(std::unique_ptr<UpdateRun> run, Finished finished)
    : run_(std::move(run)) {
    thread_ = std::thread([this, finished = std::move(finished)] {
        std::string error;
        try {
            run_->Execute();
        } catch (const FtpError& e) {
            error = e.what();
            if (error.empty()) error = "Ошибка обновления.";
            loginRefused_ = e.kind() == FtpError::Kind::LoginRefused;
        } catch (const std::exception& e) {
            error = e.what();
            if (error.empty()) error = "Ошибка обновления.";
        }
        running_ = false;
        if (finished) finished(error);
    });
}

BackgroundUpdate::~BackgroundUpdate() {
    run_->Abort();
    if (thread_.joinable()) thread_.join();
}

}  // namespace silvar::update
