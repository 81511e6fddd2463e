#pragma once
// TPanel: a plain panel that reports the pointer moving over its own
// background (not over an enabled child). The bars of picture buttons restore
// their normal faces from it.
#include <QWidget>

namespace silvar::ui {

class TPanel : public QWidget {
    Q_OBJECT
public:
    TPanel(QWidget* parent, const QString& name);
signals:
    void MouseMove(QPoint pos);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace silvar::ui
