#include "update/UndoUpdate.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

#include "app/MainForm.h"
#include "catalog/model_tree.h"
#include "catalog/program.h"
#include "ui/Dialogs.h"
#include "update/CatalogRefresh.h"
#include "update/update_install.h"

namespace silvar::ui {

namespace {
const char kCaption[] = "Отмена обновления";
}

bool CanUndoUpdate(TMainForm* form) { return update::CanUndoUpdate(form->ProgramFolder); }

void UndoLastUpdateClick(TMainForm* form) {
    if (!CanUndoUpdate(form)) return;
    if (!form->EditorEditsSettled()) return;
    const QuestionAnswer answer = AskQuestion(
        form, QString::fromUtf8(kCaption),
        QString::fromUtf8("Вернуть каталог и файлы программы такими, какими они были до "
                          "последнего обновления? Изменения каталога, сделанные после "
                          "обновления, тоже будут отменены."),
        QuestionButtons::YesNo, QuestionAnswer::No);
    if (answer != QuestionAnswer::Yes) return;

    const std::string folder = form->ProgramFolder;
    std::atomic<bool> finished{false};
    update::UndoReport report;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            report = update::UndoLastUpdate(folder);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    // The window stays painted but takes no commands meanwhile.
    form->setEnabled(false);
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (finished) loop.quit();
    });
    tick.start(20);
    loop.exec();
    worker.join();
    form->setEnabled(true);
    if (failure) {
        // Whatever was restored is what the program shows now.
        TakeChangedCatalog(form, nullptr);
        std::rethrow_exception(failure);
    }
    TakeChangedCatalog(form, report.tree);
    ShowMessage(QString::fromUtf8(kCaption),
                QString::fromUtf8("Последнее обновление отменено: каталог и файлы программы "
                                  "возвращены."),
                MsgIcon::Information, form);
}

}  // namespace silvar::ui
