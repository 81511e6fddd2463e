#pragma once
// "Экспорт каталога в CSV...": asks for the file, writes the catalog there on
// a thread of its own while a progress dialog shows how far it is and offers
// to cancel; the window stays live. The thread reads the catalog through a
// connection of its own and sees what is committed.
#include <QString>
#include <string>

class QWidget;

namespace silvar::ui {

struct CsvExportOutcome {
    QString path;  // the file written; empty when cancelled at the dialog
    long long models = 0;
    bool cancelled = false;
    QString error;  // the message shown when it failed
};

// systemFolder: the catalog's folder (phones.db). Returns when the export
// has ended; a failure is shown in a message naming the file and the reason.
CsvExportOutcome ExportCatalogToCsv(QWidget* parent, const std::string& systemFolder);

}  // namespace silvar::ui
