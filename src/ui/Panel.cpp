#include "ui/Panel.h"

#include <QMouseEvent>

namespace silvar::ui {

TPanel::TPanel(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    setMouseTracking(true);
}

void TPanel::mouseMoveEvent(QMouseEvent* event) { emit MouseMove(event->position().toPoint()); }

}  // namespace silvar::ui
