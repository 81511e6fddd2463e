// Speed of the model card export: from the click to the card shown in the
// word processor's window, with the program's office already running (warm)
// and not yet running (cold), and the longest time the event loop went
// without turning meanwhile. Beside it the naive way: the same calls made on
// the user-interface thread.
//
//   xvfb-run -a export_bench [warm runs, default 10] [cold runs, default 3]
//
// Needs a display (the office's window is shown) and the office installed.
// Every office it starts has its own pipe and profile and is ended at exit.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "export/WordExport.h"
#include "export/card_export.h"
#include "export/model_card.h"

using namespace silvar;
namespace fs = std::filesystem;

namespace {

struct Run {
    double ms = 0;
    double gapMs = 0;
};

exporting::ModelCard Card() {
    std::string memo;
    for (int n = 0; n < 67; ++n)
        memo += std::to_string(n) + ":" + (n == 4 ? "101&#215;44&#215;19" : "v") + "|";
    return exporting::BuildModelCard("Nokia", "3310", memo);
}

// Measures the longest gap between two turns of the event loop while it runs.
class GapMeter {
public:
    GapMeter() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void Start() {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    double StopMs() {
        timer_.stop();
        longest_ = std::max(longest_, clock_.nsecsElapsed() - last_);
        return longest_ / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

class Bench {
public:
    Bench() {
        std::string tmpl = (fs::temp_directory_path() / "silvar-export-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        root_ = tmpl;
    }
    ~Bench() {
        for (pid_t g : groups_) kill(-g, SIGKILL);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    exporting::OfficeSettings Settings(const std::string& name, bool fromTemplate) {
        auto s = exporting::OfficeSettings::FromEnvironment();
        s.pipeName = "silvar_bench_" + std::to_string(getpid()) + "_" + name;
        s.profileDir = (root_ / name / "profile").string();
        s.profileTemplate = fromTemplate ? Template() : "";
        s.cacheDir = (root_ / name / "cache").string();
        return s;
    }

    // Click to card through the export's own thread; the loop keeps turning.
    Run Threaded(ui::TWordExport& e) {
        GapMeter gap;
        QEventLoop loop;
        bool ok = false;
        auto c = QObject::connect(&e, &ui::TWordExport::ExportFinished, [&](bool r) {
            ok = r;
            loop.quit();
        });
        QElapsedTimer t;
        gap.Start();
        t.start();
        e.Export(Card());
        loop.exec();
        Run r{t.nsecsElapsed() / 1e6, gap.StopMs()};
        QObject::disconnect(c);
        Track(e.WordApplication1.OfficePid());
        if (!ok) std::fprintf(stderr, "export failed\n");
        return r;
    }

    // The naive way: every call made on the user-interface thread.
    Run Naive(exporting::TWordApplication& app) {
        exporting::TWordDocument doc;
        exporting::TWordFont font;
        GapMeter gap;
        gap.Start();
        QElapsedTimer t;
        t.start();
        exporting::ExportModelCard(app, doc, font, Card());
        QCoreApplication::processEvents();
        Run r{t.nsecsElapsed() / 1e6, gap.StopMs()};
        Track(app.OfficePid());
        return r;
    }

    void Quit(ui::TWordExport& e) {
        QEventLoop loop;
        auto c = QObject::connect(&e, &ui::TWordExport::QuitFinished, &loop, &QEventLoop::quit);
        e.Quit();
        loop.exec();
        QObject::disconnect(c);
    }

    const std::string& Template() { return template_; }
    void SetTemplate(const std::string& t) { template_ = t; }
    void Track(pid_t g) {
        if (g > 0 && std::find(groups_.begin(), groups_.end(), g) == groups_.end())
            groups_.push_back(g);
    }

private:
    fs::path root_;
    std::string template_;
    std::vector<pid_t> groups_;
};

void Print(const char* what, std::vector<Run> runs) {
    if (runs.empty()) return;
    std::sort(runs.begin(), runs.end(), [](auto& a, auto& b) { return a.ms < b.ms; });
    double gap = 0;
    for (auto& r : runs) gap = std::max(gap, r.gapMs);
    std::printf("%-44s runs %2zu  median %8.1f ms  max %8.1f ms  longest loop gap %8.1f ms\n", what,
                runs.size(), runs[runs.size() / 2].ms, runs.back().ms, gap);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    const int warmRuns = argc > 1 ? std::atoi(argv[1]) : 10;
    const int coldRuns = argc > 2 ? std::atoi(argv[2]) : 3;
    if (!exporting::MissingOfficeFile(exporting::OfficeSettings::FromEnvironment().programDir)
             .empty()) {
        std::fprintf(stderr, "export_bench: the office is not installed\n");
        return 1;
    }
    Bench bench;

    // The very first start also makes the office's profile; it then serves
    // as the template of the cold starts below, as a second program start
    // finds its profile made.
    std::vector<Run> first, cold, warm, naiveCold, naiveWarm;
    {
        auto s = bench.Settings("first", false);
        ui::TWordExport e(nullptr, s);
        first.push_back(bench.Threaded(e));
        bench.Quit(e);
        bench.SetTemplate(s.profileDir);
    }
    for (int i = 0; i < coldRuns; ++i) {
        ui::TWordExport e(nullptr, bench.Settings("cold" + std::to_string(i), true));
        cold.push_back(bench.Threaded(e));
        if (i == 0)
            for (int w = 0; w < warmRuns; ++w) warm.push_back(bench.Threaded(e));
        bench.Quit(e);
    }
    for (int i = 0; i < coldRuns; ++i) {
        exporting::TWordApplication app(bench.Settings("naive" + std::to_string(i), true));
        naiveCold.push_back(bench.Naive(app));
        if (i == 0)
            for (int w = 0; w < warmRuns; ++w) naiveWarm.push_back(bench.Naive(app));
        exporting::QuitOffice(app);
    }
    Print("first start ever (profile made)", first);
    Print("cold: office started by the export", cold);
    Print("warm: office running", warm);
    Print("naive cold: calls on the UI thread", naiveCold);
    Print("naive warm: calls on the UI thread", naiveWarm);
    return 0;
}
