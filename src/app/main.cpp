// Entry point: splash window and engine check, application title, main window,
// data module, message loop. Returns 0 in every case.
#include <unistd.h>

#include <QDir>
#include <QTimer>
#include <cstdlib>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/FormLoad.h"
#include "app/MainForm.h"
#include "app/start_stats.h"
#include "app/window_placement.h"
#include "catalog/program.h"

using namespace silvar;
using namespace silvar::ui;

int main(int argc, char** argv) {
    // The browser view's sandbox refuses to start as root; only then is it off.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    try {
        FormLoad = new TFormLoad(QDir::currentPath().toStdString());
        FormLoad->show();
        FormLoad->repaint();
        // The application's name, not its display name: Qt would append a
        // display name to every window caption.
        TApplication::setApplicationName(FromUtf8(program::kApplicationTitle));
        MainForm = new TMainForm();
        DM = new TDM(*MainForm);
        // The window holding the browser view takes the maximized state only
        // once it has been shown; asked before, the request is lost.
        MainForm->show();
        QTimer::singleShot(0, MainForm, [] { ShowMaximizedAfterShow(MainForm); });
    } catch (const std::exception& e) {
        TApplication::ShowException(e);
        return 0;
    }
    // Start-up tests: SILVAR_QUIT_AFTER_START=1 ends the loop once the events
    // of the start have been handled; SILVAR_START_STATS names a file that
    // then receives how the start went (for the tests and the start benchmark).
    if (qgetenv("SILVAR_QUIT_AFTER_START") == "1")
        QTimer::singleShot(0, &app, [] {
            if (MainForm) WriteStartStats(*MainForm, qEnvironmentVariable("SILVAR_START_STATS"));
            QCoreApplication::quit();
        });
    else if (qgetenv("SILVAR_BENCH_SEARCH_OPEN") == "1")
        QTimer::singleShot(0, &app, [] {
            if (MainForm)
                RunSearchOpenForBench(*MainForm, qEnvironmentVariable("SILVAR_START_STATS"));
        });
    TApplication::exec();
    delete DM;
    delete MainForm;
    return 0;
}
