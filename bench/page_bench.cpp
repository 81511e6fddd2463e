// Speed of a model's page: rendering it from the shipped template, adding
// models to the report, and the whole road of a click on a model in the
// running main window to its page loaded in the browser view.
//
//   xvfb-run -a page_bench [--benchmark_filter=...]
//
// Runs on a copy of the demo folder the build makes (the demo catalog
// and the shipped templates), so no program folder is touched. The
// click benchmark needs a display (Xvfb) and reports the median of its
// repetitions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "catalog/model_tree.h"
#include "pages/MainFrame.h"
#include "pages/page_render.h"
#include "platform/dataset.h"

using namespace silvar;
namespace fs = std::filesystem;

namespace {

// A private copy of the program folder, removed at exit.
class FolderCopy {
public:
    FolderCopy() {
        std::string tmpl = (fs::temp_directory_path() / "silvar-page-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
        for (const char* sub : {"system", "main"})
            fs::copy(fs::path(SILVAR_DEMO_DIR) / sub, path_ / sub, fs::copy_options::recursive);
        fs::remove(path_ / "system/phones.cfg");
        fs::create_directories(path_ / "main/img");
    }
    ~FolderCopy() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string Path() const { return path_.string(); }

private:
    fs::path path_;
};

FolderCopy& Folder() {
    static FolderCopy folder;
    return folder;
}

// The catalog's two tables, open on the copy.
struct Tables {
    Tables() {
        database.AddParam("PATH=" + Folder().Path() + "/system/");
        database.Connect();
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        pars.SetDatabase(&database);
        pars.SetTableName("pars.db");
        pars.Open();
    }
    db::Database database;
    db::Table tel, pars;
};

// One rendering per iteration, each of the next record in turn.
void BM_RenderModelPage(benchmark::State& state) {
    Tables t;
    const std::string folder = Folder().Path();
    const std::string temp = folder + "/main/temp.htm";
    std::string photoName;
    t.tel.First();
    for (auto _ : state) {
        pages::RenderModelPage(t.tel, t.pars, folder, temp, photoName);
        t.tel.Next();
        if (t.tel.Eof()) t.tel.First();
    }
    state.counters["page_bytes"] = static_cast<double>(fs::file_size(temp));
    state.counters["models"] = t.tel.RecordCount();
}
BENCHMARK(BM_RenderModelPage)->Unit(benchmark::kMicrosecond);

// Five models into the report, then the clearing sixth click.
void BM_ReportOfFive(benchmark::State& state) {
    Tables t;
    const std::string folder = Folder().Path();
    std::vector<std::pair<std::string, std::string>> models;
    t.tel.First();
    for (int i = 0; i < 5; ++i, t.tel.Next())
        models.emplace_back(t.tel.FieldAsText("FIRM"), t.tel.FieldAsText("MODEL"));
    pages::ReportPhotos photos;
    int count = 0;
    for (auto _ : state) {
        for (const auto& [maker, model] : models)
            pages::AddModelToReport(t.tel, t.pars, folder, photos, count, maker, model);
        pages::AddModelToReport(t.tel, t.pars, folder, photos, count, models[0].first,
                                models[0].second);
    }
}
BENCHMARK(BM_ReportOfFive)->Unit(benchmark::kMicrosecond);

// A hostile record: each of the first values holds two copies of the next
// parameter's placeholder, so every substitution doubles them and a memo of
// some 700 bytes makes a page of some 2.3 MB. The rules allow the page to grow; the
// time must grow only with it (one pass over the page per substitution).
struct ChainedMemo {
    static constexpr int kLinks = 17;
    ChainedMemo() {
        const std::string system = folder.Path() + "/system/";
        database.AddParam("PATH=" + system);
        database.Connect();
        tel.SetDatabase(&database);
        tel.SetTableName("phones.db");
        tel.Open();
        pars.SetDatabase(&database);
        pars.SetTableName("pars.db");
        pars.Open();
        std::vector<std::string> names;
        for (pars.First(); !pars.Eof(); pars.Next())
            names.push_back(pars.FieldAsText("OPTIONS_NAME"));
        std::string memo;
        for (size_t n = 0; n < names.size(); ++n) {
            std::string value;
            if (static_cast<int>(n) < kLinks)
                value = names[n + 1] + " " + names[n + 1];
            else if (static_cast<int>(n) == kLinks)
                value = "GSM 900";
            memo += std::to_string(n) + ":" + value + "|";
        }
        memoBytes = memo.size();
        tel.Insert();
        tel.SetFieldText("FIRM", "Chain");
        tel.SetFieldText("MODEL", "Memo");
        tel.SetMemoText("PARAMS", memo);
        tel.Post();
    }
    FolderCopy folder;
    db::Database database;
    db::Table tel, pars;
    size_t memoBytes = 0;
};

void BM_RenderChainedMemoPage(benchmark::State& state) {
    ChainedMemo chain;
    const std::string folder = chain.folder.Path();
    const std::string temp = folder + "/main/temp.htm";
    std::string photoName;
    for (auto _ : state) {
        chain.tel.Last();
        pages::RenderModelPage(chain.tel, chain.pars, folder, temp, photoName);
    }
    state.counters["memo_bytes"] = static_cast<double>(chain.memoBytes);
    state.counters["page_bytes"] = static_cast<double>(fs::file_size(temp));
}
BENCHMARK(BM_RenderChainedMemoPage)->Unit(benchmark::kMillisecond);

// ---- the click, in the running main window

struct Window {
    Window() {
        oldDir = fs::current_path();
        fs::current_path(Folder().Path());
        form = std::make_unique<ui::TMainForm>();
        ui::MainForm = form.get();
        ui::DM = new ui::TDM(*form);
        form->resize(1400, 900);
        form->show();
        WaitForDocument(20000);  // the start page
    }
    ~Window() {
        delete ui::DM;
        ui::DM = nullptr;
        form.reset();
        ui::MainForm = nullptr;
        fs::current_path(oldDir);
    }
    bool WaitForDocument(int ms) {
        QEventLoop loop;
        bool done = false;
        auto c = QObject::connect(form->MainFrame1, &ui::TMainFrame::DocumentComplete, &loop, [&] {
            done = true;
            loop.quit();
        });
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(c);
        return done;
    }
    // The model nodes of the first maker, shown in the tree.
    std::vector<QModelIndex> Models() {
        const QModelIndex maker = form->TreeModel->index(0, 0);
        form->TreeView1->expand(maker);
        std::vector<QModelIndex> out;
        for (int r = 0; r < form->TreeModel->rowCount(maker); ++r)
            out.push_back(form->TreeModel->index(r, 0, maker));
        return out;
    }
    void Click(const QModelIndex& index) {
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                          form->TreeView1->visualRect(index).center());
    }
    fs::path oldDir;
    std::unique_ptr<ui::TMainForm> form;
};

std::unique_ptr<Window> window;  // closed before the application ends

Window* TheWindow() {
    if (!window) {
        window = std::make_unique<Window>();
        const auto models = window->Models();
        for (int i = 0; i < 5; ++i) {  // the view's first pages start its renderer
            window->Click(models[static_cast<size_t>(i) % models.size()]);
            window->WaitForDocument(20000);
        }
    }
    return window.get();
}

void BM_ClickToPageLoaded(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs a display (run under xvfb-run)");
        return;
    }
    Window* w = TheWindow();
    const auto models = w->Models();
    static size_t next = 0;
    for (auto _ : state) {
        const QModelIndex model = models[next++ % models.size()];
        const auto start = std::chrono::steady_clock::now();
        w->Click(model);
        const bool loaded = w->WaitForDocument(5000);
        const auto end = std::chrono::steady_clock::now();
        if (!loaded) {
            state.SkipWithError("the page did not load");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ClickToPageLoaded)
    ->Iterations(1)
    ->Repetitions(41)
    ->UseManualTime()
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    return 0;
}
