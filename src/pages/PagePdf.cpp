#include "pages/PagePdf.h"

#include <QDir>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "pages/MainFrame.h"
#include "pages/page_margins.h"
#include "ui/Dialogs.h"

namespace silvar::ui {

QString ProposedPdfName(const QString& makerAndModel, const QString& pageTitle) {
    QString name = makerAndModel.trimmed().isEmpty() ? pageTitle : makerAndModel;
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]")), " ");
    name = name.simplified();
    if (name.isEmpty() || name == "." || name == "..") name = QString::fromUtf8("Страница");
    return name + ".pdf";
}

QMarginsF PageMarginsMm(const TMainFrame& frame) {
    const QByteArray& bytes = frame.DocumentBytes();
    const pages::MarginsMm m =
        pages::PageMargins(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                           QFileInfo(frame.DocumentPath()).absolutePath().toStdString());
    return QMarginsF(m.left, m.top, m.right, m.bottom);
}

namespace {

QString WriteError(const QString& path, const QString& reason) {
    return QString::fromUtf8("Не удаётся записать файл %1: %2").arg(path, reason);
}

}  // namespace

void SavePageAsPdf(TMainFrame& frame, const QString& proposedName,
                   std::function<void(const QString& written)> done) {
    auto finish = [done](const QString& path) {
        if (done) done(path);
    };
    QString target = GetSaveFileName(frame.window(), QString::fromUtf8("Сохранить в PDF"),
                                     QDir::home().filePath(proposedName),
                                     QString::fromUtf8("Файлы PDF (*.pdf);;Все файлы (*)"));
    if (target.isEmpty()) return finish({});
    if (QFileInfo(target).suffix().isEmpty()) target += ".pdf";
    const QMarginsF margins = PageMarginsMm(frame);
    const QMarginsF least(pages::kLeastMarginMm, pages::kLeastMarginMm, pages::kLeastMarginMm,
                          pages::kLeastMarginMm);
    const QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, margins,
                             QPageLayout::Millimeter, least);
    QPointer<TMainFrame> alive(&frame);
    frame.CppWebBrowser1->page()->printToPdf(
        [alive, target, finish](const QByteArray& pdf) {
            QWidget* parent = alive ? alive->window() : nullptr;
            if (pdf.isEmpty()) {
                ShowMessage(QString::fromUtf8("Сохранить в PDF"),
                            WriteError(target, QString::fromUtf8("страница не напечаталась")),
                            MsgIcon::Error, parent);
                return finish({});
            }
            QSaveFile file(target);
            if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() ||
                !file.commit()) {
                ShowMessage(QString::fromUtf8("Сохранить в PDF"),
                            WriteError(target, file.errorString()), MsgIcon::Error, parent);
                return finish({});
            }
            finish(target);
        },
        layout);
}

}  // namespace silvar::ui
