#include "csv/CsvExportDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

#include "csv/catalog_csv.h"
#include "ui/Dialogs.h"

namespace silvar::ui {
namespace {

const char* kTitle = "Экспорт каталога в CSV";

}  // namespace

CsvExportOutcome ExportCatalogToCsv(QWidget* parent, const std::string& systemFolder) {
    CsvExportOutcome outcome;
    QString target = GetSaveFileName(parent, QString::fromUtf8(kTitle),
                                     QDir::home().filePath(QString::fromUtf8("Каталог.csv")),
                                     QString::fromUtf8("Файлы CSV (*.csv);;Все файлы (*)"));
    if (target.isEmpty()) return outcome;
    if (QFileInfo(target).suffix().isEmpty()) target += ".csv";

    QProgressDialog progress(QString::fromUtf8("Запись каталога в %1").arg(target),
                             QString::fromUtf8("Отмена"), 0, 1000, parent);
    progress.setObjectName("CsvExportProgress");
    progress.setWindowTitle(QString::fromUtf8(kTitle));
    progress.setAccessibleName(QString::fromUtf8(kTitle));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);

    std::atomic<long long> done{0}, total{0};
    std::atomic<bool> cancel{false}, finished{false};
    csv::ExportResult result;
    std::exception_ptr failure;
    const std::string path = target.toStdString();
    std::thread worker([&] {
        try {
            csv::ExportOptions options;
            options.progress = [&](int64_t d, int64_t t) {
                done = d;
                total = t;
                return !cancel.load();
            };
            result = csv::ExportCatalog(systemFolder, path, options);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });

    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        const long long t = total.load();
        if (t > 0) progress.setValue(static_cast<int>(done.load() * 1000 / t));
    });
    QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] { cancel = true; });
    tick.start(30);
    loop.exec();
    worker.join();
    progress.close();

    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            outcome.error = QString::fromUtf8(e.what());
        }
        ShowMessage(QString::fromUtf8(kTitle), outcome.error, MsgIcon::Error, parent);
        return outcome;
    }
    outcome.cancelled = result.cancelled;
    outcome.models = result.models;
    if (!result.cancelled) {
        outcome.path = target;
        ShowMessage(QString::fromUtf8(kTitle),
                    QString::fromUtf8("Каталог записан в файл %1.\nМоделей: %2")
                        .arg(target)
                        .arg(result.models),
                    MsgIcon::Information, parent);
    }
    return outcome;
}

}  // namespace silvar::ui
