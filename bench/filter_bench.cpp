// Speed and memory of the quick filter over the maker/model tree of a
// million models: from a keystroke's text to the narrowed tree painted (the
// core's match, the tree model's narrowed view, the view laid out and
// painted), beside the match alone and beside a plain walk of every node
// that folds each text into a new string and searches it.
//
//   filter_bench [--benchmark_filter=...] [--models=N]
//
// Offscreen. Targets: <= 50 ms per keystroke (the box waits kDebounceMs
// after the last one before it narrows), <= 20 MB added (counter rss_MB).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/ModelTreeModel.h"
#include "app/QuickFilter.h"
#include "catalog/model_tree.h"
#include "catalog/tree_filter.h"
#include "catalog_generator.h"
#include "platform/text.h"

using namespace silvar;

namespace {

int g_models = 1'000'000;

// The texts a user types, one keystroke after the other.
const std::vector<std::string>& Typed() {
    static const std::vector<std::string> typed = {
        "n", "no", "nok", "3", "33", "331", text::Utf8ToCp1251("со"), "sgh-5", "zzz"};
    return typed;
}

double RssMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::atof(line.c_str() + 8) / 1024.0;
    return 0;
}

struct Window {
    ui::TModelTreeModel model;
    QWidget panel;
    ui::TTreeView* tree;
    ui::TQuickFilter* box;
    Window() {
        const bench::CatalogGenerator generator([] {
            bench::CatalogOptions o;
            o.models = g_models;
            return o;
        }());
        model.Refill([&](catalog::ModelTree& t) {
            catalog::ModelTreeBuilder builder(t);
            for (int i = 0; i < g_models; ++i) {
                const auto [firm, name] = generator.Names(i);
                builder.Add(firm, name);
            }
        });
        tree = new ui::TTreeView(&panel, "TreeView1");
        tree->setModel(&model);
        box = new ui::TQuickFilter(&panel, tree, &model);
        box->setGeometry(0, 0, 190, 22);
        tree->setGeometry(0, 25, 190, 800);
        panel.resize(190, 825);
        panel.show();
        QApplication::processEvents();
    }
    // One keystroke's work, to the tree painted.
    void Narrow(const std::string& typed) {
        box->setText(QString::fromStdString(text::Cp1251ToUtf8(typed)));
        box->Apply();
        QApplication::processEvents();  // the view's delayed layout
        tree->viewport()->repaint();
    }
};

Window& TheWindow() {
    static Window w;
    return w;
}

void BM_QuickFilter_Keystroke(benchmark::State& state) {
    Window& w = TheWindow();
    const std::string& typed = Typed()[static_cast<size_t>(state.range(0))];
    w.box->Restore();
    const double before = RssMegabytes();
    double added = 0;
    for (auto _ : state) {
        w.Narrow(typed);
        added = std::max(added, RssMegabytes() - before);
        state.PauseTiming();
        w.box->Restore();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    const auto* filter = w.model.Filter();
    w.Narrow(typed);
    filter = w.model.Filter();
    state.counters["models"] = filter ? static_cast<double>(filter->models) : 0;
    // What the narrowed view holds: the shown model ids of partly shown makers.
    double held = 0;
    if (filter)
        for (const auto& m : filter->makers) held += static_cast<double>(m.models.capacity() * 4);
    state.counters["held_MB"] = held / (1024.0 * 1024.0);
    state.counters["rss_MB"] = std::max(added, RssMegabytes() - before);
    state.SetLabel(text::Cp1251ToUtf8(typed));
    w.box->Restore();
}
BENCHMARK(BM_QuickFilter_Keystroke)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// The back step: Esc with the whole tree painted again.
void BM_QuickFilter_Restore(benchmark::State& state) {
    Window& w = TheWindow();
    for (auto _ : state) {
        state.PauseTiming();
        w.Narrow("33");
        state.ResumeTiming();
        w.box->Restore();
        QApplication::processEvents();
        w.tree->viewport()->repaint();
    }
}
BENCHMARK(BM_QuickFilter_Restore)->Unit(benchmark::kMillisecond);

void BM_QuickFilter_MatchOnly(benchmark::State& state) {
    const catalog::ModelTree& tree = TheWindow().model.Tree();
    const std::string& typed = Typed()[static_cast<size_t>(state.range(0))];
    size_t models = 0;
    for (auto _ : state) {
        const auto r = catalog::FilterTree(tree, typed);
        models = r.models;
        benchmark::DoNotOptimize(r.makers.data());
    }
    state.counters["models"] = static_cast<double>(models);
    state.SetLabel(text::Cp1251ToUtf8(typed));
}
BENCHMARK(BM_QuickFilter_MatchOnly)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

// Every node in tree order, its text folded into a new string and searched.
void BM_QuickFilter_PlainWalk(benchmark::State& state) {
    const catalog::ModelTree& tree = TheWindow().model.Tree();
    const std::string& typed = Typed()[static_cast<size_t>(state.range(0))];
    std::string needle = typed;
    for (char& c : needle) c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
    size_t models = 0;
    for (auto _ : state) {
        std::vector<catalog::ModelTree::NodeId> shown;
        bool makerMatches = false;
        tree.ForEachInTreeOrder([&](catalog::ModelTree::NodeId id) {
            std::string folded(tree.Text(id));
            for (char& c : folded)
                c = static_cast<char>(text::FoldCase(static_cast<unsigned char>(c)));
            const bool hit = folded.find(needle) != std::string::npos;
            if (tree.Level(id) == 0) makerMatches = hit;
            if (makerMatches || hit) shown.push_back(id);
        });
        models = shown.size();
        benchmark::DoNotOptimize(shown.data());
    }
    state.counters["nodes"] = static_cast<double>(models);
    state.SetLabel(text::Cp1251ToUtf8(typed));
}
BENCHMARK(BM_QuickFilter_PlainWalk)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--models=", 9) == 0)
            g_models = std::atoi(argv[i] + 9);
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(n, args.data());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
