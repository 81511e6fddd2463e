#include "app/bench_clicks.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/MainForm.h"
#include "app/ModelTreeModel.h"
#include "app/start_stats.h"
#include "search/CriteriaBox.h"
#include "search/FindFrame.h"
#include "ui/PictureButton.h"

namespace silvar::ui {
namespace {

constexpr int kSettleMs = 400;  // before a click: the screen is still
constexpr int kShownMs = 900;   // after a click: time for the page and the probe

// A press and a release at a point of a widget, posted as the window system's
// events are: handled by the loop after what is already queued.
void PostClick(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier));
}

QString Rect(const QWidget* w, int maxHeight = 0) {
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    const int h = maxHeight > 0 ? std::min(maxHeight, w->height()) : w->height();
    return QString("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(w->width()).arg(h);
}

void WriteLine(const QString& path, const QString& line) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write((line + "\n").toUtf8());
}

// Makes a model of the tree visible (its maker expanded, scrolled to) and
// returns where to click on it; an invalid point when the tree has none.
QPoint ShowModel(TTreeView* view, int makerPick, int modelPick) {
    QAbstractItemModel* model = view->model();
    const int makers = model->rowCount();
    if (makers == 0) return {-1, -1};
    const QModelIndex maker = model->index(makerPick % makers, 0);
    const int models = model->rowCount(maker);
    if (models == 0) return {-1, -1};
    view->collapseAll();
    view->expand(maker);
    const QModelIndex item = model->index(modelPick % models, 0, maker);
    view->scrollTo(item, QAbstractItemView::PositionAtCenter);
    return view->visualRect(item).center();
}

// The steps of the run, one after another with a pause before each.
class Steps : public QObject {
public:
    explicit Steps(QObject* parent) : QObject(parent) {}
    void Add(int pauseMs, std::function<void()> step) {
        steps_.push_back({pauseMs, std::move(step)});
    }
    void Next() {
        if (next_ >= steps_.size()) return QCoreApplication::quit();
        const auto& s = steps_[next_++];
        QTimer::singleShot(s.first, this, [this, f = s.second] {
            f();
            Next();
        });
    }

private:
    std::vector<std::pair<int, std::function<void()>>> steps_;
    size_t next_ = 0;
};

// The box of most distinct values and two of its values: a search of one
// criterion with a small result that differs between the two.
struct SearchPick {
    TCriteriaBox* box = nullptr;
    QString values[2];
};

SearchPick PickCriterion(TMainForm& form) {
    SearchPick pick;
    TFindFrame* frame = FindFrameOf(form);
    if (!frame) return pick;
    for (int n = 0; n < 67; ++n)
        if (TCriteriaBox* box = frame->Box(n);
            box && (!pick.box || box->count() > pick.box->count()))
            pick.box = box;
    if (!pick.box || pick.box->count() < 2) return {};
    pick.values[0] = pick.box->itemText(pick.box->count() / 3);
    pick.values[1] = pick.box->itemText(2 * pick.box->count() / 3);
    return pick;
}

}  // namespace

void RunClicksForBench(TMainForm& form, const QString& path, int rounds) {
    WriteStartStats(form, path);
    auto* steps = new Steps(&form);
    auto pick = std::make_shared<SearchPick>();
    auto target = std::make_shared<QPoint>();
    TMainForm* f = &form;
    steps->Add(1500, [f, path] { WriteLine(path, "page_rect=" + Rect(f->ClientArea, 400)); });
    for (int i = 0; i < rounds; ++i) {
        steps->Add(0, [f, i, target] { *target = ShowModel(f->TreeView1, 3 * i, 7 * i + 1); });
        steps->Add(kSettleMs, [f, i, path, target] {
            MarkStartStatsPhase(path, QString("main_click_%1").arg(i).toUtf8().constData());
            PostClick(f->TreeView1->viewport(), *target);
        });
        steps->Add(kShownMs, [path, i] {
            MarkStartStatsPhase(path, QString("seen_main_%1").arg(i).toUtf8().constData());
        });
    }
    // The search: its arrow, the lists filled; then per round a search of one
    // criterion and a click on a model of its result.
    steps->Add(0, [f, path, pick] {
        f->Image8Click();
        *pick = PickCriterion(*f);
    });
    // Where the result tree stands once the panel has been laid out.
    steps->Add(kSettleMs, [f, path] { WriteLine(path, "result_rect=" + Rect(f->FindTreeView)); });
    for (int i = 0; i < rounds; ++i) {
        steps->Add(kSettleMs, [f, i, pick] {
            // The criteria are shown again after a result's page.
            if (!f->FindFrame || f->FindFrame->isHidden()) PostClick(f->MYFNDIMG[2], QPoint(5, 5));
            if (pick->box) pick->box->setEditText(pick->values[i % 2]);
        });
        steps->Add(kSettleMs, [f, i, path, pick] {
            TFindFrame* frame = FindFrameOf(*f);
            if (!frame || !pick->box) return;
            MarkStartStatsPhase(path, QString("search_click_%1").arg(i).toUtf8().constData());
            PostClick(frame->Image11, QPoint(5, 5));
        });
        steps->Add(kShownMs, [f, i, path, target] {
            MarkStartStatsPhase(path, QString("seen_search_%1").arg(i).toUtf8().constData());
            if (f->FindTreeView) *target = ShowModel(f->FindTreeView, 0, i);
        });
        steps->Add(kSettleMs, [f, i, path, target] {
            if (!f->FindTreeView || target->x() < 0) return;
            MarkStartStatsPhase(path, QString("result_click_%1").arg(i).toUtf8().constData());
            PostClick(f->FindTreeView->viewport(), *target);
        });
        steps->Add(kShownMs, [path, i] {
            MarkStartStatsPhase(path, QString("seen_result_%1").arg(i).toUtf8().constData());
        });
    }
    steps->Next();
}

}  // namespace silvar::ui
