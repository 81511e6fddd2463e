#include "app/AboutForm.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtWebEngineCoreVersion>
#include <QGuiApplication>
#include <QScreen>
#include <filesystem>

#include "app/Application.h"
#include "app/DataModule.h"
#include "catalog/phone_record.h"
#include "catalog/program.h"
#include "platform/library_versions.h"

#ifndef SILVAR_VERSION
#define SILVAR_VERSION "3.0"
#endif

namespace silvar::ui {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

struct Library {
    QString name, version, licence;
};

std::vector<Library> Libraries() {
    std::vector<Library> out = {
        {U("Qt (Widgets, Print Support)"), QString::fromLatin1(qVersion()), U("GNU LGPL 3")},
        {U("Qt WebEngine (на основе Chromium)"), QStringLiteral(QTWEBENGINECORE_VERSION_STR),
         U("GNU LGPL 3; Chromium — BSD и другие свободные лицензии")},
        {U("QtKeychain"), QString(), U("BSD (3 пункта)")},
    };
    for (const platform::LibraryInfo& l : platform::PlatformLibraries())
        out.push_back({FromUtf8(l.name), FromUtf8(l.version), FromUtf8(l.licence)});
    out.push_back({U("LibreOffice (UNO), для экспорта карточки"), QString(),
                   U("Mozilla Public License 2.0; загружается только при экспорте")});
    return out;
}

QString AboutHtml(const QString& catalogFile, int modelCount) {
    QString html = U("<h2>") + FromUtf8(program::kApplicationTitle).toHtmlEscaped() +
                   U("</h2><p>Версия ") + QString::fromUtf8(SILVAR_VERSION) +
                   U("</p><p>Каталог: ") + catalogFile.toHtmlEscaped() +
                   U("<br>Моделей в каталоге: ") + QString::number(modelCount) +
                   U("</p><h3>Используемые библиотеки</h3><ul>");
    for (const Library& l : Libraries()) {
        html += U("<li>") + l.name.toHtmlEscaped();
        if (!l.version.isEmpty()) html += U(" ") + l.version.toHtmlEscaped();
        html += U(" — ") + l.licence.toHtmlEscaped() + U("</li>");
    }
    return html + U("</ul>");
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent, const QString& catalogFile, int modelCount)
    : QDialog(parent) {
    setObjectName("AboutForm");
    setWindowTitle(U("О программе"));
    auto* layout = new QVBoxLayout(this);
    Text = new QTextBrowser(this);
    Text->setObjectName("AboutText");
    Text->setAccessibleName(U("О программе"));
    Text->setOpenLinks(false);
    Text->setHtml(AboutHtml(catalogFile, modelCount));
    layout->addWidget(Text, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(U("Закрыть"), QDialogButtonBox::AcceptRole);
    close->setObjectName("AboutClose");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    QSize size(520, 420);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    Text->setFocus();
}

TAboutForm* ShowAboutForm(QWidget* parent) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* old = qobject_cast<TAboutForm*>(w)) old->close();
    QString file;
    int count = 0;
    if (DM) {
        const std::filesystem::path folder(DM->Database1.Folder());
        file = FromUtf8((folder / catalog::kPhonesFile).lexically_normal().string());
        count = DM->Tel.RecordCount();
    }
    auto* about = new TAboutForm(parent ? parent->window() : nullptr, file, count);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    about->raise();
    about->activateWindow();
    about->Text->setFocus();
    return about;
}

}  // namespace silvar::ui
