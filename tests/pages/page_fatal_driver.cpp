// A child process for the fatal ends of page and report rendering: starts the
// main window and the data module on the program folder that is the current
// directory, as the program does, then right after the start clicks models
// through the main window's handlers. What a fatal end shows goes to
// SILVAR_DIALOG_LOG; the process must end with exit code 0 at once.
//
//   page_fatal_driver page <maker> <model>
//   page_fatal_driver report <maker> <model> [<maker> <model> ...]
//
// Exit code 3: the clicks went through without a fatal end.
#include <unistd.h>

#include <QTimer>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/DataModule.h"
#include "app/MainForm.h"
#include "catalog/model_tree.h"

using namespace silvar;
using namespace silvar::ui;

int main(int argc, char** argv) {
    if (argc < 4 || (argc - 2) % 2 != 0) return 2;
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication app(argc, argv);
    const std::string mode = argv[1];
    std::vector<std::pair<std::string, std::string>> models;
    for (int i = 2; i + 1 < argc; i += 2) models.emplace_back(argv[i], argv[i + 1]);

    MainForm = new TMainForm();
    DM = new TDM(*MainForm);
    MainForm->show();
    // Runs inside the event loop, so a fatal end takes the program's own way
    // out of a handler.
    QTimer::singleShot(0, [&] {
        for (const auto& [maker, model] : models) {
            if (mode == "page") {
                if (catalog::LocateModel(DM->Tel, maker, model)) MainForm->ShowModelPage();
            } else {
                MainForm->AddModelToReport(maker, model);
            }
        }
        TApplication::exit(3);
    });
    return TApplication::exec();
}
