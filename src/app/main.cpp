// Entry point: the program folder, splash window and engine check, application
// title, main window, data module, message loop. Returns 0 in every case.
//
// silvar [PROGRAM_FOLDER]: the folder to work in; without it the current
// directory when it holds a catalog, else (installed) the user's own folder
// (see app/program_folder.h). The process then works in that folder.
#include <unistd.h>

#include <QDir>
#include <QTimer>
#include <cstdlib>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/FormLoad.h"
#include "app/MainForm.h"
#include "app/bench_clicks.h"
#include "app/program_folder.h"
#include "app/stale_temporary_files.h"
#include "app/start_stats.h"
#include "app/tree_cache_preload.h"
#include "app/user_folder.h"
#include "app/window_placement.h"
#include "catalog/program.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "ui/Dialogs.h"
#include "ui/artwork.h"

using namespace silvar;
using namespace silvar::ui;

namespace {

// Chooses the program folder and makes it the current directory; the user's
// own folder is made or brought up to date first. Returns what the user
// should hear about a newer installation (empty when nothing).
std::string EnterProgramFolder(const QStringList& arguments) {
    std::vector<std::string> args;
    for (qsizetype i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
    const auto choice = program::ChooseProgramFolder(program::CurrentStartPlace(args));
    std::string note;
    if (choice.source == program::FolderSource::PerUser)
        note = program::UpgradeMessage(program::SyncUserFolder(choice.installed, choice.folder),
                                       choice.installed);
    if (!QDir::setCurrent(QString::fromStdString(choice.folder)))
        throw Error("Не удаётся перейти в папку программы " + choice.folder);
    // What a killed earlier run left half written goes before anything is read.
    program::RemoveStaleTemporaryFiles(choice.folder, Registry::DefaultPath());
    // The tree's cache is read while the windows are made; the main window
    // takes it when it is shown (its folder is the current directory).
    program::PreloadTreeCache(
        program::Path(QDir::currentPath().toStdString(), program::kTreeCache));
    return note;
}

// Drawn in software, the browser view asks the graphics card for nothing
// (it runs with the card disabled), and no widget of the program draws
// through OpenGL. The window system's OpenGL is then not loaded at all: with
// it the toolkit would load the driver and make a context at the
// application's creation, the longest single step of the start. A choice in
// the environment stays the user's.
QtMessageHandler previousHandler = nullptr;
bool glIntegrationSet = false;  // by DrawWithoutOpenGL, not by the user

void DrawWithoutOpenGL() {
    if (qgetenv("QT_QUICK_BACKEND") != "software" ||
        qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        return;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    glIntegrationSet = true;
    // The browser view still asks for a context to share, and the window
    // system says once that it has none: a note for nobody.
    previousHandler = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtWarningMsg &&
                text.startsWith(QLatin1String("QXcbIntegration: Cannot create platform OpenGL")))
                return;
            if (previousHandler) previousHandler(type, context, text);
        });
}

}  // namespace

int main(int argc, char** argv) {
    // The browser view's sandbox refuses to start as root; only then is it off.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The browser view keeps its page's accessibility tree only when asked
    // (on Linux it is off by default): with it, a screen reader reads the
    // page's headings, captions and values, and the tree follows each page
    // loaded. Chromium builds it only while assistive technology listens.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // The browser view's pages are static: drawn by the view's own software
    // painting they need no graphics card, and the window is no longer
    // composed through OpenGL at every repaint (without a card that costs
    // tens of ms per click). A choice in the environment stays the user's.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    DrawWithoutOpenGL();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    // Read by the window system's plugin as the application was made; the
    // programs started from this one (a web browser, the engine installer)
    // must not inherit it.
    if (glIntegrationSet) qunsetenv("QT_XCB_GL_INTEGRATION");
    TApplication::setWindowIcon(artwork::AppIconSet());
    // The window belongs to the menu entry of the installed program.
    TApplication::setDesktopFileName(QStringLiteral("ru.velmora.silvar"));
    std::string upgradeNote;
    try {
        upgradeNote = EnterProgramFolder(TApplication::arguments());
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
        if (!upgradeNote.empty())
            QTimer::singleShot(0, MainForm, [upgradeNote] {
                ShowMessage(FromUtf8(program::kApplicationTitle), FromUtf8(upgradeNote),
                            MsgIcon::Information, MainForm);
            });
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
    else if (const int rounds = qEnvironmentVariableIntValue("SILVAR_BENCH_CLICKS"); rounds > 0)
        QTimer::singleShot(0, &app, [rounds] {
            if (MainForm)
                RunClicksForBench(*MainForm, qEnvironmentVariable("SILVAR_START_STATS"), rounds);
        });
    TApplication::exec();
    delete DM;
    delete MainForm;
    return 0;
}
