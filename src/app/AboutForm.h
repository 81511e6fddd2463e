#pragma once
// TAboutForm: "О программе...". The program's name and version, the catalog
// it works on (the file and its number of models) and the libraries it is
// built on with their licences, as a read-only text a screen reader reads.
#include <QDialog>

class QTextBrowser;

namespace silvar::ui {

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    // catalogFile: the models' table (UTF-8 path); modelCount: its records.
    TAboutForm(QWidget* parent, const QString& catalogFile, int modelCount);

    QTextBrowser* Text = nullptr;
};

// The About window of the running program (its catalog from the data
// module), shown over the main window and brought to the front; one open
// before is replaced, so the count is today's.
TAboutForm* ShowAboutForm(QWidget* parent);

}  // namespace silvar::ui
