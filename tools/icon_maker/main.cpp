// icon_maker OUTPUT_FOLDER NAME
// Draws the program's icon from its artwork into a hicolor theme tree:
// OUTPUT_FOLDER/<n>x<n>/apps/NAME.png at the sizes desktops look for.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "ui/artwork.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_maker OUTPUT_FOLDER NAME\n");
        return 2;
    }
    // No display is needed to draw: the offscreen platform unless one is set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    silvar::ui::artwork::EnsureFonts();
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        QDir().mkpath(dir);
        QImage icon = silvar::ui::artwork::AppIcon(size).toImage();
        icon.setDevicePixelRatio(1);
        const QString file = dir + "/" + QString::fromLocal8Bit(argv[2]) + ".png";
        if (icon.width() != size || !icon.save(file, "PNG")) {
            std::fprintf(stderr, "icon_maker: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
