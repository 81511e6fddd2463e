#pragma once
// TTempForm: the message window. A small borderless window on top that shows
// one short text in large bold letters over a painted gradient: a wait notice
// while a long operation runs, or a notice that a click on its text closes.
#include <QDialog>
#include <QImage>
#include <functional>

class QLabel;
class QPushButton;

namespace silvar::ui {

class TTempForm : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kWidth = 397;
    static constexpr int kHeight = 227;

    // Created hidden, CanClose false, centred on the desktop.
    explicit TTempForm(QWidget* owner = nullptr);
    ~TTempForm() override;

    QLabel* Label1 = nullptr;
    // The dismissable notice's button ("Закрыть"); hidden in a wait notice.
    QPushButton* Button1 = nullptr;
    // When true, a click on the text closes the window held in TempForm.
    bool CanClose = false;

    // Sets the text; "\n" starts a new line.
    void ShowText(const QString& text);

    // The background: rows from white down through the main window's sky blue
    // (about 100 rows above the bottom) and darker below, one colour per row.
    static QImage PaintGradient(int width, int height);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormPaint();
    void Label1Click();
};

// The message window most recently created by a caller (null when it is gone).
extern TTempForm* TempForm;

// Wait notice: disables owner's window, shows text in a new message window,
// paints it at once, runs operation, then destroys the window and enables the
// owner's window again, also when the operation throws (the error then goes on
// to its caller).
void RunWithWaitNotice(QWidget* owner, const QString& text, const std::function<void()>& operation);

// Dismissable notice: shows text in a new modal message window until the user
// clicks it or its button (Return, Space or Esc from the keyboard), then
// destroys the window.
void ShowDismissableNotice(QWidget* owner, const QString& text);

}  // namespace silvar::ui
