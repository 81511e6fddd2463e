#include "export/OnTopStepBack.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace silvar::ui {

TOnTopStepBack::TOnTopStepBack(QWidget* window, std::function<bool()> onTopWanted)
    : QObject(window), window_(window), onTopWanted_(std::move(onTopWanted)) {
    setObjectName("OnTopStepBack");
    window_->installEventFilter(this);
}

void TOnTopStepBack::StepBack() {
    QWindow* handle = window_->windowHandle();
    if (!onTopWanted_() || !handle) return;
    // The window's own flags change the window manager's state in place;
    // the widget's would make the window anew, and it would flicker.
    handle->setFlags(handle->flags() & ~Qt::WindowStaysOnTopHint);
    window_->lower();
    steppedBack_ = true;
    leftSince_ = !window_->isActiveWindow();
}

void TOnTopStepBack::Restore() {
    steppedBack_ = false;
    QWindow* handle = window_->windowHandle();
    if (!onTopWanted_() || !handle) return;
    handle->setFlags(handle->flags() | Qt::WindowStaysOnTopHint);
}

bool TOnTopStepBack::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && steppedBack_) {
        if (event->type() == QEvent::WindowDeactivate) {
            leftSince_ = true;
        } else if (event->type() == QEvent::WindowActivate && leftSince_) {
            Restore();
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace silvar::ui
