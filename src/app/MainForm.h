#pragma once
// TMainForm: the program's only top-level window. Holds the program-wide state
// (program folder, page and report photo names) and the status line.
#include <QWidget>
#include <array>
#include <string>

class QLabel;

namespace silvar::ui {

class TMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Program-wide state. Paths are UTF-8 file names; model names Windows-1251.
    std::string ProgramFolder;      // current directory at creation
    std::string TempPagePath;       // ProgramFolder + "/main/temp.htm"
    bool ValueListsLoaded = false;
    std::string PagePhotoName;
    std::array<std::string, 5> ReportPhotoNames;
    int ReportCount = 0;

    QLabel* Label1 = nullptr;  // the status line

    // Replaces the status line's text (Windows-1251).
    void SetStatusText(const std::string& cp1251);
    QString StatusText() const;
};

extern TMainForm* MainForm;

}  // namespace silvar::ui
