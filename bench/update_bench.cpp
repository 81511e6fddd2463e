// Timed tool run: fetching an update of 50 MB from a local FTP server
// (pyftpdlib on 127.0.0.1) by the update frame, side by side with the curl
// program fetching the same files over one connection, and the longest time
// the window's event loop went without handling its 1 ms timer during the
// frame's runs. Usage: update_bench [rounds]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "platform/registry.h"
#include "support/temp_dir.h"
#include "ui/Dialogs.h"
#include "ui/PictureButton.h"
#include "update/UpLinkFrame.h"
#include "update/ftp_servers.h"
#include "update/update_run.h"

namespace fs = std::filesystem;
using namespace silvar;

namespace {

constexpr std::int64_t kMB = 1024 * 1024;

// Writes whole 64 KiB blocks until size is reached and cuts the last one to what is left, so 1 MB
// takes 16 passes and a size of 0 leaves an empty file. A fixed seed gives the same bytes on every
// run.
void WriteRandom(const std::string& path, std::int64_t size, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::vector<std::uint64_t> block(64 * 1024 / 8);
    std::ofstream out(path, std::ios::binary);
    for (std::int64_t done = 0; done < size;) {
        for (auto& v : block) v = rng();
        const std::int64_t n = std::min<std::int64_t>(size - done, block.size() * 8);
        out.write(reinterpret_cast<const char*>(block.data()), n);
        done += n;
    }
}

// Puts every URL into one command, which lets curl keep its connection from file to file. Outputs
// are named by index, so "main/photo0.gif", the third entry, is saved as "2". The time includes
// starting the shell and curl.
double CurlSeconds(int port, const std::vector<std::string>& files, const std::string& out) {
    std::string cmd = "curl -s --ftp-method singlecwd -u silvar-user:secret";
    for (size_t i = 0; i < files.size(); ++i)
        cmd += " ftp://127.0.0.1:" + std::to_string(port) + "/update//update1/" + files[i] +
               " -o '" + out + "/" + std::to_string(i) + "'";
    QElapsedTimer t;
    t.start();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "curl failed\n");
    return t.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number gives 0 from atoi, so "abc", "0" and "-2" all run one round. At least
    // one round is needed for the medians to have a value to pick.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // The platform is chosen when QApplication is constructed, so this has to come earlier. A
    // value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start as root while its sandbox is on.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt takes this attribute into account only if it is set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (const std::string why = testing::FtpServer::MissingReason(); !why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    testing::TempDir dir;
    const std::string root = dir / "server";
    const std::string program = dir / "program";
    fs::create_directories(root + "/update/update1/main");
    fs::create_directories(program + "/main");
    std::ofstream(program + "/main/index.htm") << "<html></html>";
    std::vector<std::string> files = {"update.db", "update.mb"};
    WriteRandom(root + "/update/update1/update.db", 20 * kMB, 1);
    WriteRandom(root + "/update/update1/update.mb", 20 * kMB, 2);
    // Ten files of 1 MB and the two of 20 MB make the 50 MB in total, which must follow any change
    // of sizes here. Seeds 10 to 19 differ from the 1 and 2 above, so no two files share their
    // contents.
    for (int i = 0; i < 10; ++i) {
        const std::string name = "photo" + std::to_string(i) + ".gif";
        WriteRandom(root + "/update/update1/main/" + name, kMB, 10 + i);
        files.push_back("main/" + name);
    }
    const double total = 50.0 * kMB;
    setenv("SILVAR_REGISTRY_FILE", (dir / "registry.ini").c_str(), 1);
    setenv("SILVAR_UPDATE_PASSWORD", "secret", 1);
    // The check after each round looks for update.db below this folder.
    fs::current_path(program);

    // Widgets need a living application, so it is declared before the form and thus destroyed
    // after it.
    QApplication app(argc, argv);
    testing::FtpServer server(root, {"--password", "secret"});
    update::UpdateSettings s;
    s.host = "127.0.0.1";
    s.port = server.port();
    s.tls = FtpTls::Off;
    Registry registry;
    // The port is known only once the server object exists, so the settings are written after it
    // and before the form is built.
    update::WriteUpdateSettings(registry, s);

    // A message box would wait for a person: report it and go on.
    ui::SetMessageAnswerer([](const ui::DialogMessage& m) {
        std::fprintf(stderr, "bench: message: %s\n", m.text.toStdString().c_str());
    });
    ui::TMainForm form;
    ui::MainForm = &form;
    form.resize(1000, 700);
    form.show();
    ui::ShowUpdateFrame(&form);
    auto* frame = qobject_cast<ui::TUpLinkFrame*>(form.UpLinkFrame.data());

    std::vector<double> curl, ours;
    qint64 longestGap = 0;
    fs::create_directories(dir / "curl-out/main");
    for (int r = 0; r < rounds; ++r) {
        curl.push_back(CurlSeconds(server.port(), files, dir / "curl-out"));
        std::fprintf(stderr, "bench: curl round %d: %.3f s\n", r, curl.back());

        // Created before the click, so a run that ends at once is still counted, and anew in each
        // round, so the count starts at 0.
        QSignalSpy finished(frame, &ui::TUpLinkFrame::RunFinished);
        QElapsedTimer sinceTick;
        qint64 gap = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        // restart() returns the milliseconds since the previous tick, so a loop blocked for 40 ms
        // shows up as a gap of about 40 at the next tick. The lambda holds references to gap and
        // sinceTick, which are declared before ticker and so outlive it.
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { gap = std::max(gap, sinceTick.restart()); });
        frame->Image3->Tag = 0;
        QElapsedTimer t;
        t.start();
        // Started before the click, so time spent inside the two mouse handlers counts towards the
        // first gap.
        sinceTick.start();
        ticker.start(1);
        frame->Image3MouseDown();
        frame->Image3MouseUp();
        while (finished.count() == 0) finished.wait(1000);
        std::fprintf(stderr, "bench: frame round %d: %.3f s\n%s\n", r, t.nsecsElapsed() / 1e9,
                     frame->Memo1->toPlainText().toStdString().c_str());
        ours.push_back(t.nsecsElapsed() / 1e9);
        ticker.stop();
        longestGap = std::max(longestGap, gap);
        if (fs::file_size(program + "/update/update.db") != 20 * kMB)
            std::fprintf(stderr, "the frame's run did not fetch the update\n");
    }
    // Sorts its own copy, leaving the caller's values in round order. An even count yields the
    // upper middle value: 1, 2, 3, 4 gives 3.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double bestCurl = median(curl);
    const double bestOurs = median(ours);
    std::printf("update of 50 MB from pyftpdlib on 127.0.0.1, median of %d rounds\n", rounds);
    std::printf("  curl program      %6.3f s  %7.1f MB/s\n", bestCurl, total / kMB / bestCurl);
    // The share is curl's time over the frame's: 0.40 s against 0.50 s prints 80 %, and more than
    // 100 % means the frame was faster.
    std::printf("  update frame      %6.3f s  %7.1f MB/s  (%.0f %% of curl)\n", bestOurs,
                total / kMB / bestOurs, 100.0 * bestCurl / bestOurs);
    std::printf("  longest event-loop gap during the frame's runs: %lld ms\n",
                static_cast<long long>(longestGap));
    form.close();
    return 0;
}
