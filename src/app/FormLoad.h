#pragma once
// TFormLoad: the splash window. Its construction checks the database engine;
// when the engine is missing it launches the installer and ends the process.
#include <QPixmap>
#include <QWidget>
#include <string>

namespace silvar::ui {

class TFormLoad : public QWidget {
    Q_OBJECT
public:
    // programFolder: the current directory at start-up (UTF-8).
    explicit TFormLoad(const std::string& programFolder, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The picture, drawn once for the window's pixel ratio: the splash is
    // painted while the start waits, and drawing it costs more than the copy.
    QPixmap picture_;
};

// Returns only when the engine is present; otherwise shows the message,
// launches programFolder + "/Drivers/BDE.exe" without waiting and ends the
// process with exit code 0.
void CheckDatabaseEngine(const std::string& programFolder);

extern TFormLoad* FormLoad;

}  // namespace silvar::ui
