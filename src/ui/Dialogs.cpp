#include "ui/Dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "catalog/program.h"

namespace silvar::ui {
namespace {

MessageAnswerer& Answerer() {
    static MessageAnswerer answerer;
    return answerer;
}

bool LogToFile(const DialogMessage& m) {
    const QByteArray path = qgetenv("SILVAR_DIALOG_LOG");
    if (path.isEmpty()) return false;
    QFile f(QString::fromLocal8Bit(path));
    if (f.open(QIODevice::Append)) {
        f.write((m.caption + '\t' + QString(m.text).replace('\n', "\\n") + '\n').toUtf8());
        f.close();
    }
    return true;
}

}  // namespace

void SetMessageAnswerer(MessageAnswerer answerer) { Answerer() = std::move(answerer); }

namespace {

FileDialogAnswerer& FileAnswerer() {
    static FileDialogAnswerer answerer;
    return answerer;
}

QString AskFileName(QWidget* parent, const FileDialogRequest& r) {
    if (FileAnswerer()) return FileAnswerer()(r);
    if (LogToFile({r.caption, r.path + ' ' + r.filter, MsgIcon::None})) return {};
    if (r.kind == FileDialogKind::Open || r.defaultSuffix.isEmpty())
        return r.kind == FileDialogKind::Open
                   ? QFileDialog::getOpenFileName(parent, r.caption, r.path, r.filter)
                   : QFileDialog::getSaveFileName(parent, r.caption, r.path, r.filter);
    // The static helper cannot take a default suffix; the dialog itself can,
    // and then asks about the real file before it replaces it.
    QFileDialog dialog(parent, r.caption, r.path, r.filter);
    dialog.setObjectName("SaveFileDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(r.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

void SetFileDialogAnswerer(FileDialogAnswerer answerer) { FileAnswerer() = std::move(answerer); }

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& path,
                        const QString& filter) {
    return AskFileName(parent, {FileDialogKind::Open, caption, path, filter});
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                        const QString& filter, const QString& defaultSuffix) {
    return AskFileName(parent, {FileDialogKind::Save, caption, path, filter, defaultSuffix});
}

namespace {

PasswordAnswerer& PasswordAnswererSlot() {
    static PasswordAnswerer answerer;
    return answerer;
}

}  // namespace

void SetPasswordAnswerer(PasswordAnswerer answerer) {
    PasswordAnswererSlot() = std::move(answerer);
}

std::optional<QString> GetPassword(QWidget* parent, const QString& caption, const QString& text) {
    const PasswordRequest request{caption, text};
    if (PasswordAnswererSlot()) return PasswordAnswererSlot()(request);
    if (LogToFile({caption, text, MsgIcon::None})) return std::nullopt;
    QDialog dialog(parent);
    dialog.setObjectName("PasswordDialog");
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(caption);
    auto* label = new QLabel(text, &dialog);
    label->setWordWrap(true);
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("PasswordEdit");
    edit->setAccessibleName(QString::fromUtf8("Пароль"));
    edit->setEchoMode(QLineEdit::Password);
    label->setBuddy(edit);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    box->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("OK"));
    box->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(box);
    dialog.setMinimumWidth(360);
    edit->setFocus();
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return edit->text();
}

void ShowMessage(const QString& caption, const QString& text, MsgIcon icon, QWidget* parent,
                 MsgButton button) {
    DialogMessage m{caption, text, icon, button};
    if (Answerer()) return Answerer()(m);
    if (LogToFile(m)) return;
    QMessageBox box(parent);
    // Above the windows that stay on top (the splash, the main window with
    // "Поверх всех окон"), or it would wait unseen behind them.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.setWindowTitle(caption);
    box.setText(text);
    box.setStandardButtons(button == MsgButton::Yes ? QMessageBox::Yes : QMessageBox::Ok);
    switch (icon) {
        case MsgIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
    }
    box.exec();
}

namespace {

QuestionAnswerer& QuestionAnswererSlot() {
    static QuestionAnswerer answerer;
    return answerer;
}

}  // namespace

void SetQuestionAnswerer(QuestionAnswerer answerer) {
    QuestionAnswererSlot() = std::move(answerer);
}

QuestionAnswer AskQuestion(QWidget* parent, const QString& caption, const QString& text,
                           QuestionButtons buttons, QuestionAnswer defaultAnswer) {
    const bool withCancel = buttons == QuestionButtons::YesNoCancel;
    const DialogQuestion question{caption, text, buttons, defaultAnswer};
    if (QuestionAnswererSlot()) return QuestionAnswererSlot()(question);
    const QuestionAnswer unchanged = withCancel ? QuestionAnswer::Cancel : QuestionAnswer::No;
    if (LogToFile({caption, text, MsgIcon::None})) return unchanged;
    QMessageBox box(parent);
    box.setObjectName("QuestionBox");
    box.setWindowFlag(Qt::WindowStaysOnTopHint);  // as ShowMessage's box
    box.setWindowTitle(caption);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    QPushButton* yes = box.addButton(QString::fromUtf8("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromUtf8("Нет"), QMessageBox::NoRole);
    QPushButton* cancel =
        withCancel ? box.addButton(QString::fromUtf8("Отмена"), QMessageBox::RejectRole) : nullptr;
    box.setEscapeButton(cancel ? cancel : no);
    QPushButton* byDefault = defaultAnswer == QuestionAnswer::Yes  ? yes
                             : defaultAnswer == QuestionAnswer::No ? no
                                                                   : (cancel ? cancel : no);
    box.setDefaultButton(byDefault);
    byDefault->setFocus();
    box.exec();
    if (box.clickedButton() == yes) return QuestionAnswer::Yes;
    if (box.clickedButton() == no) return QuestionAnswer::No;
    return unchanged;
}

void ShowPlainMessage(const QString& text) {
    ShowMessage(QString::fromUtf8(program::kApplicationTitle.data(),
                                  static_cast<int>(program::kApplicationTitle.size())),
                text);
}

}  // namespace silvar::ui
