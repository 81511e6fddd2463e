#include "app/FormLoad.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "app/Application.h"
#include "app/engine_check.h"
#include "catalog/program.h"
#include "platform/process.h"
#include "ui/Dialogs.h"
#include "ui/artwork.h"

namespace silvar::ui {

TFormLoad* FormLoad = nullptr;

void CheckDatabaseEngine(const std::string& programFolder) {
    Registry registry;
    const auto result = app::CheckEngineRegistration(registry);
    if (result.status != app::EngineStatus::Present) {
        ShowMessage(FromUtf8(app::kEngineCaption), FromUtf8(app::EngineMessage(result.status)),
                    MsgIcon::Warning);
        // The installer starts this program again when it has finished.
        qputenv("SILVAR_RESTART", QCoreApplication::applicationFilePath().toLocal8Bit());
        // If the installer cannot be started the process ends all the same.
        LaunchDetached(program::Path(programFolder, program::kInstaller));
        std::fflush(nullptr);
        std::_Exit(0);
    }
    app::EnsureProgramKey(registry);
}

TFormLoad::TFormLoad(const std::string& programFolder, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::SplashScreen) {
    setObjectName("FormLoad");
    CheckDatabaseEngine(programFolder);
    setFixedSize(500, 300);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormLoad::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || picture_.devicePixelRatio() != devicePixelRatioF())
        picture_ = artwork::Splash(devicePixelRatioF());
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
}

}  // namespace silvar::ui
