// Speed of the record editor in the running main window on a catalog of a
// million models: OK after adding one model (store, post, rebuild the tree
// and write its cache), and a move with the navigation bar with the reload of
// the 67 fields. Beside them, the parts of the OK and the fields reloaded
// through pointers kept once instead of found by name.
//
//   editor_bench [--benchmark_filter=...] [--models=N]
//
// Runs offscreen on a copy of the generated catalog, so the cached one stays
// as it was made.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "catalog/memo.h"
#include "catalog/phone_record.h"
#include "catalog_generator.h"
#include "editor/EditFrame.h"
#include "platform/dataset.h"
#include "ui/PictureButton.h"

using namespace silvar;
using namespace silvar::ui;
namespace fs = std::filesystem;

namespace {

bench::CatalogOptions g_options = [] {
    bench::CatalogOptions o;
    o.models = 1'000'000;
    o.photoEvery = 1;  // the catalog the table benchmarks use: a photo on every model
    return o;
}();

// A program folder holding a copy of the generated catalog, removed at exit.
class ProgramCopy {
public:
    ProgramCopy() {
        const std::string system = bench::CachedCatalog(SILVAR_BENCH_CACHE, g_options);
        std::string tmpl = (fs::temp_directory_path() / "silvar-editor-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        path_ = tmpl;
        fs::create_directories(path_ / "system");
        fs::create_directories(path_ / "main/img");
        for (const char* table : {"phones.db", "pars.db"})
            fs::copy_file(fs::path(system) / table, path_ / "system" / table);
        std::FILE* f = std::fopen((path_ / "main/index.htm").c_str(), "w");
        std::fputs("<html><body>start</body></html>", f);
        std::fclose(f);
    }
    ~ProgramCopy() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The program as it runs: the main window and the data module on the copy.
struct Program {
    Program() { Start(); }
    void Start() {
        fs::current_path(folder.Path());
        form = std::make_unique<TMainForm>();
        MainForm = form.get();
        DM = new TDM(*form);
        form->resize(1000, 700);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) std::abort();
    }
    ~Program() { Stop(); }
    void Stop() {
        delete DM;
        DM = nullptr;
        form.reset();
        MainForm = nullptr;
    }
    // Ends the program and starts it again: the tree comes from its cache.
    void Restart() {
        Stop();
        Start();
    }
    ProgramCopy folder;
    std::unique_ptr<TMainForm> form;
};

std::unique_ptr<Program> g_program;  // ended in main, while the application lives

Program& App() {
    if (!g_program) g_program = std::make_unique<Program>();
    return *g_program;
}

void Type(QLineEdit* box, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &press);
    }
}

// A new model typed into the editor, as far as the check mark.
TEditFrame& TypeNewModel(int i) {
    TEditFrame::N1Click();
    TEditFrame& e = *TEditFrame::Instance();
    Type(e.DBEdit1, QStringLiteral("Bench"));
    Type(e.DBEdit2, QStringLiteral("Model %1").arg(i));
    for (int n = 0; n < 67; n += 11)
        e.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n + 1))->setText("value");
    return e;
}

// The whole click on the check mark: close, store, post, rebuild, cache.
void BM_OkAfterAddingOneModel(benchmark::State& state) {
    App();
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TEditFrame& e = TypeNewModel(i++);
        state.ResumeTiming();
        QTest::mouseClick(e.Image11, Qt::LeftButton);
    }
    state.counters["models"] = DM->Tel.RecordCount();
}
BENCHMARK(BM_OkAfterAddingOneModel)->Unit(benchmark::kMillisecond)->Iterations(10);

// Its parts: the store and post alone, and the rebuild with its cache.
void BM_StoreAndPostOnly(benchmark::State& state) {
    App();
    int i = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        TEditFrame& e = TypeNewModel(i++);
        state.ResumeTiming();
        e.StoreParamFields();
        DM->Tel.Post();
        state.PauseTiming();
        QTest::mouseClick(e.Image12, Qt::LeftButton);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StoreAndPostOnly)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RebuildTreeAndCache(benchmark::State& state) {
    App();
    for (auto _ : state) MainForm->RebuildModelTree();
}
BENCHMARK(BM_RebuildTreeAndCache)->Unit(benchmark::kMillisecond)->Iterations(10);

// The first OK after a start: the tree came from its cache, so the rebuild's
// walk reads the table's index for the first time.
void BM_FirstOkAfterAStart(benchmark::State& state) {
    int i = 2000;
    for (auto _ : state) {
        state.PauseTiming();
        App().Restart();
        TEditFrame& e = TypeNewModel(i++);
        state.ResumeTiming();
        QTest::mouseClick(e.Image11, Qt::LeftButton);
    }
}
BENCHMARK(BM_FirstOkAfterAStart)->Unit(benchmark::kMillisecond)->Iterations(3);

// The editor open for editing on the first record.
TEditFrame& OpenOnFirst() {
    App();
    DM->Tel.First();
    MainForm->SetUiMode(0);
    TEditFrame::N4Click();
    return *TEditFrame::Instance();
}

// A real click on the "next" button: the move, the boxes and the 67 fields.
void BM_MoveWithTheBarAndLoad(benchmark::State& state) {
    TEditFrame& e = OpenOnFirst();
    for (auto _ : state) QTest::mouseClick(e.Image3, Qt::LeftButton);
    QTest::mouseClick(e.Image12, Qt::LeftButton);
}
BENCHMARK(BM_MoveWithTheBarAndLoad)->Unit(benchmark::kMicrosecond);

// The reload alone: fields found by their composed names, as the editor
// does, and the same texts set through pointers kept once.
void BM_LoadParamFields(benchmark::State& state) {
    TEditFrame& e = OpenOnFirst();
    for (auto _ : state) e.LoadParamFields();
    QTest::mouseClick(e.Image12, Qt::LeftButton);
}
BENCHMARK(BM_LoadParamFields)->Unit(benchmark::kMicrosecond);

void BM_LoadThroughKeptPointers(benchmark::State& state) {
    TEditFrame& e = OpenOnFirst();
    std::vector<QLineEdit*> fields;
    for (int n = 0; n < 67; ++n)
        fields.push_back(e.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n + 1)));
    for (auto _ : state) {
        const auto entries =
            catalog::ReadParamsMemo(DM->Tel.FieldAsText(catalog::kParams), DM->Pars.RecordCount());
        for (const auto& entry : *entries)
            fields[static_cast<size_t>(entry.Id)]->setText(FromCp1251(entry.Value));
    }
    QTest::mouseClick(e.Image12, Qt::LeftButton);
}
BENCHMARK(BM_LoadThroughKeptPointers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--models=", 9) == 0)
            g_options.models = std::atoi(argv[i] + 9);
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(n, args.data());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_program.reset();
    return 0;
}
