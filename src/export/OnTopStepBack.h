#pragma once
// TOnTopStepBack: a window kept on top of all others ("Поверх всех окон")
// would hide the office's card the moment it is shown. While the office
// shows a card the window gives up its place on top, without being made
// anew; it takes that place back when the user comes back to it.
#include <QObject>
#include <functional>

class QWidget;

namespace silvar::ui {

class TOnTopStepBack : public QObject {
    Q_OBJECT
public:
    // onTopWanted tells whether the user has asked for the window on top.
    TOnTopStepBack(QWidget* window, std::function<bool()> onTopWanted);

    // The office shows a card: a window on top steps back behind it.
    void StepBack();
    bool SteppedBack() const { return steppedBack_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Restore();

    QWidget* window_;
    std::function<bool()> onTopWanted_;
    bool steppedBack_ = false;
    bool leftSince_ = false;  // the user went to another window since
};

}  // namespace silvar::ui
