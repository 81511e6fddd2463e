#include "support/atspi.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace silvar::testing {

namespace {

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool Runs(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t end = line.find(sep, at);
        out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return out;
        at = end + 1;
    }
}

}  // namespace

AtspiRun RunAtspiSteps(const std::string& exe, const std::string& folder,
                       const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& steps, int timeoutSeconds) {
    AtspiRun run;
    if (!Runs("command -v xvfb-run")) {
        run.skipReason = "xvfb-run is missing (package xvfb)";
        return run;
    }
    if (!Runs("command -v dbus-run-session")) {
        run.skipReason = "dbus-run-session is missing (package dbus)";
        return run;
    }
    if (!Runs("/usr/bin/python3 -c 'import gi; gi.require_version(\"Atspi\", \"2.0\"); "
              "from gi.repository import Atspi'")) {
        run.skipReason =
            "Debian's python3 cannot load AT-SPI (packages python3-pyatspi, gir1.2-atspi-2.0)";
        return run;
    }
    const TempDir dir;
    const std::string stepsFile = dir / "steps.txt";
    {
        std::ofstream out(stepsFile, std::ios::binary);
        for (const std::string& step : steps) out << step << "\n";
    }
    std::string command = "cd " + Quote(folder) + " && env";
    for (const auto& [k, v] : env) command += " " + Quote(k + "=" + v);
    // The probe bounds its own waits; timeout ends a session that hangs anyway.
    // The program gets an X display of its own: the keys the probe sends go
    // to the window that has the focus, and on a display shared with the
    // other tests' windows that may be any of them.
    command += " timeout -k 5 " + std::to_string(timeoutSeconds + 20) +
               " xvfb-run -a -s '-screen 0 1600x1200x24 -noreset' dbus-run-session -- " +
               "/usr/bin/python3 " +
               Quote(SILVAR_SOURCE_DIR "/tests/support/atspi/atspi_probe.py") + " --timeout " +
               std::to_string(timeoutSeconds) + " --steps " + Quote(stepsFile) + " -- " +
               Quote(exe) + " 2>" + Quote(dir / "stderr.txt");
    // One session at a time: two xvfb-run -a starting together may pick the
    // same free display, and the accessibility bus launcher keeps its socket
    // per display (tests run in parallel).
    const std::string lockPath = "/tmp/silvar-atspi.lock";
    const int lock = open(lockPath.c_str(), O_CREAT | O_RDWR, 0666);
    if (lock >= 0) flock(lock, LOCK_EX);
    struct Unlock {
        int fd;
        ~Unlock() {
            if (fd >= 0) close(fd);  // closing releases the lock
        }
    } unlock{lock};
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        run.skipReason = "the probe could not be started";
        return run;
    }
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) run.output.append(buf, n);
    const int status = pclose(p);
    run.passed = status == 0;
    std::vector<AccessibleControl> dump;
    for (const std::string& line : Split(run.output, '\n')) {
        const auto f = Split(line, '\t');
        if (f[0] == "CONTROL" && f.size() >= 5) {
            dump.push_back({std::atoi(f[1].c_str()), f[2], f[3], f[4]});
        } else if (f[0] == "OK" && f.size() >= 2 && f[1] == "dump") {
            run.dumps.push_back(std::move(dump));
            dump.clear();
        }
    }
    if (!run.passed && std::filesystem::exists(dir / "stderr.txt"))
        run.output += "\n-- program and bus output --\n" + ReadFile(dir / "stderr.txt");
    return run;
}

const AccessibleControl* FindControl(const std::vector<AccessibleControl>& dump,
                                     const std::string& role, const std::string& name) {
    for (const AccessibleControl& c : dump)
        if (c.role == role && c.name == name) return &c;
    return nullptr;
}

}  // namespace silvar::testing
