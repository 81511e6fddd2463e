#pragma once
// TUpLinkFrame: the screen of the online update, shown in the main window's
// client area in place of the browser frame. It shows the log of the update
// run, a progress gauge and two picture buttons: start/abort ("Начать..." /
// "Прервать", its Tag the state: 0 start, 1 abort) and cancel ("Отмена"),
// which closes the frame. When a run has ended, whatever its outcome, the
// start/abort button shows "Начать..." again, so the next click starts a run. The run goes on a thread of its own, so the window
// stays live; its events come back to this frame in order.
#include <QProgressBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "ui/ImageList.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace silvar::catalog {
class ModelTree;
}

namespace silvar::update {
class BackgroundUpdate;
struct UpdateSettings;
}  // namespace silvar::update

namespace silvar::ui {

class TMainForm;
class TPanel;
class TPictureButton;
class FrameLog;

// The progress gauge: a horizontal bar from 0 to 100, black on white, with
// the percentage in the middle.
class TCGauge : public QProgressBar {
    Q_OBJECT
public:
    TCGauge(QWidget* parent, const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TUpLinkFrame : public QWidget {
    Q_OBJECT
public:
    explicit TUpLinkFrame(TMainForm* form);
    ~TUpLinkFrame() override;

    TPanel* Panel2 = nullptr;          // bottom, 35 pixels: the buttons
    TPictureButton* Image2 = nullptr;  // cancel
    TPictureButton* Image3 = nullptr;  // start / abort; Tag is its state
    QPushButton* SettingsButton = nullptr;
    QWidget* Panel1 = nullptr;  // above: band, log, gauge
    QLabel* Image1 = nullptr;   // the empty band at the top
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* Bevel1 = nullptr;
    TCGauge* CGauge1 = nullptr;
    TImageList ImageList1;  // six pictures of 120 x 35

    // An update run is under way (it may be ending after an abort).
    bool Running() const;

    void Image3MouseDown();
    void Image3MouseUp();
    void Image2MouseDown();
    void Image2MouseUp();
    void Image2Click();
    void SettingsButtonClick();

signals:
    // A run has ended and its error, if any, has been shown.
    void RunFinished();

private:
    void StartUpdate();
    // Asks for the password when the keyring cannot be reached; nothing when
    // the user cancels.
    std::optional<QString> AskPassword(const update::UpdateSettings& settings);
    void BeginRun(const update::UpdateSettings& settings, const std::string& password);
    void RunEnded(const std::string& error);
    // "Начать..." in the start state.
    void ShowStartState();
    // From the run's thread, after an install: the window takes the new
    // catalog; returns when it has, or soon after aborted() turns true.
    void TakeNewCatalog(std::shared_ptr<catalog::ModelTree> tree,
                        const std::function<bool()>& aborted);

    TMainForm* form_;
    std::unique_ptr<FrameLog> log_;
    std::unique_ptr<update::BackgroundUpdate> run_;
    bool readingPassword_ = false;
    bool sessionPassword_ = false;  // the running run uses the password kept in memory
};

// Opens the update frame (the main window's update button): created on
// first use, then shown in place of the browser frame, and UI mode 6.
void ShowUpdateFrame(TMainForm* form);

}  // namespace silvar::ui
