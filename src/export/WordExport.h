#pragma once
// TWordExport: the main window's three automation components and the one
// thread every call to the office runs on, so the window stays live while the
// office starts and works. Results and the office's quit event come back to
// the user-interface thread as queued events; the no-office message and other
// errors are shown there.
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "export/WordApplication.h"
#include "export/model_card.h"

namespace silvar::ui {

class TMainForm;

class TWordExport : public QObject {
    Q_OBJECT
public:
    explicit TWordExport(QObject* parent, exporting::OfficeSettings settings =
                                              exporting::OfficeSettings::FromEnvironment());
    // Waits for queued work; the office stays open while it holds a
    // document and is ended when it holds none.
    ~TWordExport() override;

    // The main window's export, made on first use; its quit event runs the
    // window's WordApplication1Quit.
    static TWordExport& Of(TMainForm* form);

    // Queues the export of a card; ExportFinished follows.
    void Export(exporting::ModelCard card);
    // Queues the quit event's steps; QuitFinished follows.
    void Quit();
    // Queues any work with the components (tests, benchmarks).
    void Post(std::function<void(TWordExport&)> job);

    // Touched only on the office thread.
    exporting::TWordApplication WordApplication1;
    exporting::TWordDocument WordDocument1;
    exporting::TWordFont WordFont1;

signals:
    void ExportFinished(bool ok);  // the card is shown (true) or a failure was told
    void OfficeQuit();             // the office quits or its connection broke
    void QuitFinished();
    // The office held no document any more and was ended.
    void OfficeEnded();

private:
    // A document was closed: the office ends when it holds none.
    void EndOfficeIfEmpty();
    void Run();
    void Report(std::function<void()> onUiThread);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace silvar::ui
