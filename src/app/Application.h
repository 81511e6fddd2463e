#pragma once
// The application object: its general error display shows the text of any
// exception a handler lets escape, in one message box, and the window stays
// usable. FatalError ends the program through FatalExit.
#include <QApplication>
#include <string_view>

namespace silvar::ui {

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an escaped exception's text (UTF-8) in the general error display.
    static void ShowException(const std::exception& e);
};

// The one way the process ends at once: a plain message dialog with the text,
// then exit code 0 without the main window's closing steps.
[[noreturn]] void FatalExit(const QString& text);
// Test processes: a fatal end a test did not expect must not pass as success,
// so their main() sets a non-zero code here (the program itself never does).
void SetFatalExitCode(int code);

// Windows-1251 bytes <-> widget text.
QString FromCp1251(std::string_view cp1251);
std::string ToCp1251(const QString& text);  // throws TextError for unencodable characters
QString FromUtf8(std::string_view utf8);

}  // namespace silvar::ui
