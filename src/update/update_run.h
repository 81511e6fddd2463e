#pragma once
// The online update: fetches the prepared update of the catalog from the
// update server into the staging folder update/ under the program folder,
// reporting every step as a time-stamped line of the update frame's log.
// The run ends by announcing the installation and running InstallStaged
// (update_install.h) before it disconnects.
//
// A run fetches into a fresh folder of its own beside the staging folder
// (update.fetch-<process>-<n>) and puts it in place of update/ only when the
// whole run succeeded, so update/ always holds one whole update: the earlier
// one after a failed, aborted or incomplete run, the new one after a
// successful run (files of the earlier update do not stay beside it).
//
// Log texts are UTF-8; the update's information text (update.txt) is
// Windows-1251 and goes to the log as the file holds it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/ftp.h"
#include "update/listing.h"

namespace silvar {
class Registry;
}

namespace silvar::update {

inline constexpr std::string_view UpdateRootFolder = "update";
inline constexpr std::string_view UpdateFolderPrefix = "update";
inline constexpr int UpdateNumber = 1;
inline constexpr std::string_view UpdateFiles[3] = {"update.txt", "update.db", "update.mb"};
inline constexpr std::string_view UpdateMainFolder = "main";
inline constexpr std::string_view UpdateInfoFolder = "info";
// The name of a run's own folder beside the staging folder starts so.
inline constexpr std::string_view RunFolderPrefix = "update.fetch-";

// ---- settings: string values of the key Software\Velmora\Silvar\3.0\Update\.
// The password is not among them: it lives in the desktop keyring.
struct UpdateSettings {
    std::string host = "update.invalid";  // UpdateHost; the default names no real host
    std::string user = "silvar-user";     // UpdateUser
    int port = 21;                        // UpdatePort
    FtpTls tls = FtpTls::Try;             // UpdateTls: "off", "try", "require"
    bool passive = true;                  // UpdatePassive: "1" or "0"
    int timeoutSeconds = 30;              // UpdateTimeout
    std::string caFile;  // UpdateCaFile: certificates to trust, empty: the system's
};
// Absent or unreadable values read as their defaults.
UpdateSettings ReadUpdateSettings(const Registry& registry);
void WriteUpdateSettings(Registry& registry, const UpdateSettings& settings);
std::string TlsSettingText(FtpTls tls);

// ---- log lines
// " 9:05:07 | ": hours padded with a blank, minutes and seconds with a zero.
std::string TimePrefix(int hours, int minutes, int seconds);
std::string TimePrefix();  // the local time of day now

// ---- what the run reports. Calls come from the thread that executes the
// run, in order.
class UpdateLog {
public:
    virtual ~UpdateLog() = default;
    virtual void ClearLog() = 0;
    // One whole line, time prefix included (UTF-8).
    virtual void AddLine(const std::string& utf8) = 0;
    // Replaces the log by these lines (Windows-1251, as update.txt holds them).
    virtual void ReplaceLog(const std::vector<std::string>& cp1251Lines) = 0;
    // The "no update" message box; returns when it is closed, or soon after
    // aborted() turns true.
    virtual void ShowNoUpdateMessage(const std::function<bool()>& aborted) = 0;
    // Progress of the current download, 0 to 100.
    virtual void Progress(int percent) = 0;
};

// One update run over its own FTP session.
class UpdateRun {
public:
    UpdateRun(std::string programFolder, const UpdateSettings& settings, std::string password,
              UpdateLog& log);

    // The start and the whole run: clears the log, logs "Подключение к
    // серверу...", connects, and the connect event runs the update. Errors of
    // the server or the disk throw (Error) after their log lines; an aborted
    // run logs its end and returns.
    void Execute();
    // From any thread: the operation under way ends soon, the connection
    // closes, no half file stays.
    void Abort() { NMFTP1.Abort(); }
    bool Aborting() const { return NMFTP1.Aborting(); }

    std::string StagingFolder() const { return programFolder_ + "//update"; }
    // The folder this run fetches into; empty before the update was found.
    const std::string& RunFolder() const { return runFolder_; }
    const std::vector<std::string>& ServerListing() const { return ServerListing_; }

    // The installation of what was fetched: called after "Установка
    // обновления...", before the disconnect, with the log's line writer.
    std::function<void(const std::function<void(const std::string&)>& addLogLine)> InstallStaged;

    // Event handlers of the session.
    void NMFTP1Connect();
    void NMFTP1ListItem(const std::string& listing);
    void NMFTP1Disconnect();
    void NMFTP1InvalidHost(bool& handled);
    void NMFTP1ConnectionFailed();
    void NMFTP1PlainLogin();

private:
    void AddLogLine(const std::string& text);
    bool ListingHasEntry(std::string_view name) const;
    // The size the current listing shows for name, -1 when it shows none.
    std::int64_t ListedSize(std::string_view name) const;
    void ChangeDirAndList(const std::string& path);
    void FetchFolder(std::string_view name, const std::string& updatePath);
    void Download(const std::string& name, const std::string& localPath, std::int64_t listedSize);
    void ShowInformation(const std::string& path);
    // Creates this run's fresh folder (removing those of ended processes).
    void CreateRunFolder();
    // Puts the run's folder in place of the staging folder.
    void PutInPlace();
    // Removes the run's folder, when there is one.
    void DropRunFolder() noexcept;

    std::string programFolder_;
    std::string runFolder_;
    UpdateLog& log_;
    TNMFTP NMFTP1;
    std::vector<std::string> ServerListing_;
};

// A run on a thread of its own, so the window never waits on the network.
// finished is called on that thread when the run has ended: with an empty
// text, or the error's text (UTF-8).
class BackgroundUpdate {
public:
    using Finished = std::function<void(const std::string& error)>;
    BackgroundUpdate(std::unique_ptr<UpdateRun> run, Finished finished);
    // Aborts a run still going and waits for its thread.
    ~BackgroundUpdate();
    BackgroundUpdate(const BackgroundUpdate&) = delete;
    BackgroundUpdate& operator=(const BackgroundUpdate&) = delete;

    bool Running() const { return running_; }
    // The run ended because the server refused the login (user or password).
    bool LoginRefused() const { return loginRefused_; }
    void Abort() { run_->Abort(); }
    UpdateRun& Run() { return *run_; }

private:
    std::unique_ptr<UpdateRun> run_;
    std::atomic<bool> running_{true};
    std::atomic<bool> loginRefused_{false};
    std::thread thread_;
};

}  // namespace silvar::update
