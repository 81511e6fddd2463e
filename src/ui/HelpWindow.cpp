#include "ui/HelpWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace silvar::ui {

THelpWindow::THelpWindow(QWidget* parent, const QString& title, const QString& html)
    : QDialog(parent) {
    setObjectName("HelpWindow");
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    Text = new QTextBrowser(this);
    Text->setObjectName("HelpText");
    Text->setAccessibleName(title);
    Text->setOpenLinks(false);
    Text->setHtml(html);
    layout->addWidget(Text, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QString::fromUtf8("Закрыть"), QDialogButtonBox::AcceptRole);
    close->setObjectName("HelpClose");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // Large enough to read without scrolling, small enough for any screen
    // (the text scrolls inside when the screen is smaller).
    QSize size(560, 480);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    Text->setFocus();
}

THelpWindow* ShowHelpWindow(QWidget* parent, const QString& title, const QString& html) {
    QWidget* owner = parent ? parent->window() : nullptr;
    THelpWindow* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<THelpWindow*>(w); h && h->windowTitle() == title) help = h;
    if (!help) {
        help = new THelpWindow(owner, title, html);
        help->setAttribute(Qt::WA_DeleteOnClose);
    }
    help->show();
    help->raise();
    help->activateWindow();
    help->Text->setFocus();
    return help;
}

}  // namespace silvar::ui
