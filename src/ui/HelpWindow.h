#pragma once
// THelpWindow: a short help of one frame (what its fields and buttons do) in
// a window of its own beside the program, so the user can read it while using
// the frame. The text stands in a read-only text view that has the focus, so
// a screen reader reads it at once; Esc or the button closes it.
#include <QDialog>

class QTextBrowser;

namespace silvar::ui {

class THelpWindow : public QDialog {
    Q_OBJECT
public:
    // title: the window's caption; html: the help text (UTF-8 HTML).
    THelpWindow(QWidget* parent, const QString& title, const QString& html);

    QTextBrowser* Text = nullptr;
};

// Shows the help window over parent's window and brings it to the front; a
// help with this title already open is brought forward, not opened twice.
THelpWindow* ShowHelpWindow(QWidget* parent, const QString& title, const QString& html);

}  // namespace silvar::ui
