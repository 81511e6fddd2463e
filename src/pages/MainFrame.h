#pragma once
// TMainFrame: the browser frame. Shows local HTML files in an embedded browser
// view and sends it the print-preview, print and save-as commands.
#include <QWidget>
#include <string>

class QWebEngineView;

namespace silvar::ui {

class TMainFrame : public QWidget {
    Q_OBJECT
public:
    explicit TMainFrame(QWidget* parent = nullptr);

    QWidget* Panel1 = nullptr;
    QWebEngineView* CppWebBrowser1 = nullptr;

    // Points the browser at a local file by its full path (UTF-8); returns at once.
    void Navigate(const std::string& path);
    void PrintPreview();
    void Print();
    void SaveAs();

signals:
    // A document finished loading; path is the loaded local file's full path
    // (empty for anything that is not a local file).
    void DocumentComplete(const QString& path);
};

}  // namespace silvar::ui
