// BDE.exe [--if-missing] [--dll-path FOLDER]
// Installs the database engine's files into FOLDER (default: a "bde" folder
// beside the registry file) and registers it. With --if-missing nothing is
// done when the registration is complete. Exit code 0 on success.
//
// Started by the program when the engine is missing (no arguments, and
// SILVAR_RESTART naming the program), it speaks to the user in message
// boxes: it says when it has finished and starts the program again, or says
// plainly what failed. Started by hand it prints what it did.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bde_installer.h"
#include "platform/process.h"
#include "ui/Dialogs.h"

namespace {

int Usage() {
    std::fputs("usage: BDE.exe [--if-missing] [--dll-path FOLDER]\n", stderr);
    return 2;
}

QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// A message box needs a display; without one the text goes to the error output.
bool CanShowWindows() {
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* s = std::getenv(v); s && *s) return true;
    return false;
}

int Interactive(int argc, char** argv) {
    const bool windows = CanShowWindows();
    std::unique_ptr<QApplication> app;
    if (windows) app = std::make_unique<QApplication>(argc, argv);
    const QString caption = QString::fromUtf8("Установка драйверов BDE");
    auto tell = [&](const std::string& text, silvar::ui::MsgIcon icon) {
        if (windows)
            silvar::ui::ShowMessage(caption, U(text), icon);
        else
            std::fprintf(stderr, "BDE.exe: %s\n", text.c_str());
    };
    try {
        silvar::Registry registry;
        const auto outcome = silvar::installer::Install(registry, {});
        const std::string done = "Драйверы BDE установлены в папку " + outcome.folder + ".";
        const std::string restart = std::getenv("SILVAR_RESTART");
        tell(done + "\nПрограмма будет запущена снова.", silvar::ui::MsgIcon::Information);
        if (!silvar::LaunchDetached(restart))
            tell("Не удалось запустить программу " + restart + ". Запустите её снова.",
                 silvar::ui::MsgIcon::Warning);
        return 0;
    } catch (const std::exception& e) {
        tell(std::string("Не удалось установить драйверы BDE: ") + e.what() +
                 "\nПрограмма не может работать без них. Устраните причину и запустите "
                 "программу снова.",
             silvar::ui::MsgIcon::Error);
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* restart = std::getenv("SILVAR_RESTART"); argc == 1 && restart && *restart)
        return Interactive(argc, argv);
    silvar::installer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--if-missing") {
            options.ifMissing = true;
        } else if (arg == "--dll-path" && i + 1 < argc) {
            options.folder = argv[++i];
        } else if (arg.rfind("--dll-path=", 0) == 0) {
            options.folder = arg.substr(11);
        } else {
            return Usage();
        }
    }
    try {
        silvar::Registry registry;
        const auto outcome = silvar::installer::Install(registry, options);
        for (const auto& line : outcome.lines) std::printf("%s\n", line.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "BDE.exe: %s\n", e.what());
        return 1;
    }
}
