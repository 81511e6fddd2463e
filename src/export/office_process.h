#pragma once
// The office instance of the program's own: where the office is installed,
// the private profile and pipe it runs with, the installation check, and the
// soffice process started in a process group of its own, so that ending it
// ends every process it forked.
#include <sys/types.h>

#include <string>

namespace silvar::exporting {

struct OfficeSettings {
    std::string programDir;  // the office's program folder (soffice, fundamentalrc, UNO libraries)
    std::string modulePath;  // the office module of this program
    std::string pipeName;    // the pipe the office accepts connections on
    std::string profileDir;  // its private user installation
    std::string profileTemplate;  // copied to profileDir when that does not exist yet
    std::string cacheDir;         // XDG_CACHE_HOME of the office; empty: inherited
    bool headless = false;        // no windows (tests)
    int startTimeoutMs = 60000;   // a first start also creates the profile

    // The defaults, each overridable from the environment: SILVAR_OFFICE_DIR,
    // SILVAR_OFFICE_MODULE, SILVAR_OFFICE_PIPE, SILVAR_OFFICE_PROFILE,
    // SILVAR_OFFICE_PROFILE_TEMPLATE, SILVAR_OFFICE_CACHE, SILVAR_OFFICE_HEADLESS=1.
    static OfficeSettings FromEnvironment();
};

// What the installation check looks for in the office's program folder; the
// empty text when everything is there, else the first missing file.
std::string MissingOfficeFile(const std::string& programDir);

// A file name as a file URL, every byte but the unreserved ones escaped.
std::string FileUrl(const std::string& path);

class OfficeProcess {
public:
    OfficeProcess() = default;
    OfficeProcess(const OfficeProcess&) = delete;
    OfficeProcess& operator=(const OfficeProcess&) = delete;
    // Leaves a running office alone: the user's documents live in it.
    ~OfficeProcess() = default;

    // Starts soffice listening on the settings' pipe; throws Error when it
    // cannot be started.
    void Start(const OfficeSettings& settings);
    // True while the started process has not ended (reaps it when it has).
    bool Running();
    // Waits up to graceMs for the process to end by itself, then kills its
    // process group; returns once it is reaped.
    void Stop(int graceMs);
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    pid_t group_ = -1;  // outlives the leader while a child it forked runs on
};

}  // namespace silvar::exporting
