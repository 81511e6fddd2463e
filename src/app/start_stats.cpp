#include "app/start_stats.h"

#include <time.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QScreen>
#include <fstream>
#include <string>

#include "app/FormLoad.h"
#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "search/SearchPanel.h"

namespace silvar::ui {

namespace {

// A field of /proc/self/status in kB ("VmRSS", "RssAnon"); -1 when absent.
long StatusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

void MarkStartStatsPhase(const QString& path, const char* name) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QString("%1_ns=%2\n").arg(name).arg(MonotonicNs()).toUtf8());
}

void RunSearchOpenForBench(TMainForm& form, const QString& path) {
    WriteStartStats(form, path);
    MarkStartStatsPhase(path, "started");
    // The index's build after the start, when its file is missing or stale:
    // its moments, so that the memory right after the start is told apart
    // from the memory while the build runs.
    TSearchPanel::Of(form).IndexBuild().OnPhase(
        [path](const char* phase) { MarkStartStatsPhase(path, phase); });
    constexpr int kPauseMs = 1500;  // long enough for the helpers to settle
    QTimer::singleShot(kPauseMs, &form, [&form, path] {
        MarkStartStatsPhase(path, "search_click");
        form.Image8Click();
        MarkStartStatsPhase(path, form.ValueListsLoaded ? "lists_filled" : "lists_failed");
        QTimer::singleShot(kPauseMs, &form, [path] {
            MarkStartStatsPhase(path, "ending");
            QCoreApplication::quit();
        });
    });
}

void WriteStartStats(TMainForm& form, const QString& path) {
    if (path.isEmpty()) return;
    // The tree is shown once the view has laid out and painted its rows.
    form.TreeView1->repaint();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const QRect area = form.screen() ? form.screen()->availableGeometry() : QRect();
    QString out;
    out += QString("monotonic_ns=%1\n").arg(qint64(now.tv_sec) * 1000000000LL + now.tv_nsec);
    out += QString("maximized=%1\n").arg(form.isMaximized() ? 1 : 0);
    out += QString("window=%1x%2+%3+%4\n")
               .arg(form.width())
               .arg(form.height())
               .arg(form.x())
               .arg(form.y());
    out += QString("work_area=%1x%2+%3+%4\n")
               .arg(area.width())
               .arg(area.height())
               .arg(area.x())
               .arg(area.y());
    out += QString("splash_open=%1\n").arg(FormLoad && FormLoad->isVisible() ? 1 : 0);
    out += QString("tree_top_level=%1\n").arg(form.TreeModel->rowCount());
    out += QString("tree_nodes=%1\n").arg(form.TreeModel->Tree().Size());
    out += QString("vm_rss_kb=%1\n").arg(StatusKb("VmRSS"));
    out += QString("rss_anon_kb=%1\n").arg(StatusKb("RssAnon"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(out.toUtf8());
}

}  // namespace silvar::ui
