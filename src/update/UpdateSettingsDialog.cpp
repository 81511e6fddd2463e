#include "update/UpdateSettingsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/Application.h"
#include "platform/ftp.h"
#include "platform/registry.h"
#include "ui/Dialogs.h"
#include "update/UpdatePassword.h"
#include "update/update_run.h"

namespace silvar::ui {

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
const FtpTls kTlsChoices[] = {FtpTls::Try, FtpTls::Require, FtpTls::Off};

QString PasswordNotStoredText(const QString& error) {
    QString text =
        U("Хранилище паролей недоступно, поэтому пароль нельзя сохранить: он будет "
          "действовать только до выхода из программы.");
    if (!error.isEmpty()) text += U("\nПричина: ") + error;
    return text;
}
}  // namespace

TUpdateSettingsDialog::TUpdateSettingsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("UpdateSettingsDialog");
    setWindowTitle(U("Параметры соединения"));
    const update::UpdateSettings s = update::ReadUpdateSettings(Registry());

    auto* form = new QFormLayout;
    HostEdit = new QLineEdit(FromUtf8(s.host), this);
    HostEdit->setObjectName("HostEdit");
    HostEdit->setAccessibleName(U("Сервер обновлений"));
    PortEdit = new QSpinBox(this);
    PortEdit->setObjectName("PortEdit");
    PortEdit->setAccessibleName(U("Порт"));
    PortEdit->setRange(1, 65535);
    PortEdit->setValue(s.port);
    UserEdit = new QLineEdit(FromUtf8(s.user), this);
    UserEdit->setObjectName("UserEdit");
    UserEdit->setAccessibleName(U("Имя пользователя"));
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName("PasswordEdit");
    PasswordEdit->setAccessibleName(U("Пароль"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    if (UpdatePasswordFromEnvironment()) {
        PasswordEdit->setEnabled(false);
        PasswordEdit->setPlaceholderText(U("задан переменной ") + kUpdatePasswordVariable);
    } else {
        PasswordEdit->setPlaceholderText(U("не менять"));
    }
    TlsBox = new QComboBox(this);
    TlsBox->setObjectName("TlsBox");
    TlsBox->setAccessibleName(U("Шифрование"));
    TlsBox->addItem(U("TLS, если сервер его поддерживает"));
    TlsBox->addItem(U("Только TLS"));
    TlsBox->addItem(U("Без шифрования"));
    for (int i = 0; i < 3; ++i)
        if (kTlsChoices[i] == s.tls) TlsBox->setCurrentIndex(i);
    form->addRow(U("Сервер:"), HostEdit);
    form->addRow(U("Порт:"), PortEdit);
    form->addRow(U("Пользователь:"), UserEdit);
    form->addRow(U("Пароль:"), PasswordEdit);
    form->addRow(U("Шифрование:"), TlsBox);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Cancel)->setText(U("Отмена"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(box);
}

bool TUpdateSettingsDialog::Store() {
    const std::string host = HostEdit->text().trimmed().toStdString();
    if (!IsValidFtpHost(host)) {
        ShowMessage(U("Параметры соединения"),
                    U("Недопустимое имя сервера \"") + HostEdit->text() +
                        U("\": допустимы латинские буквы, цифры, точка, дефис и двоеточие."),
                    MsgIcon::Warning, this);
        return false;
    }
    const std::string user = UserEdit->text().toStdString();
    if (user.empty() || user.find_first_of("\r\n") != std::string::npos) {
        ShowMessage(U("Параметры соединения"), U("Укажите имя пользователя в одну строку."),
                    MsgIcon::Warning, this);
        return false;
    }
    Registry registry;
    update::UpdateSettings s = update::ReadUpdateSettings(registry);
    s.host = host;
    s.port = PortEdit->value();
    s.user = user;
    s.tls = kTlsChoices[std::max(0, TlsBox->currentIndex())];
    update::WriteUpdateSettings(registry, s);
    if (PasswordEdit->isEnabled() && !PasswordEdit->text().isEmpty()) {
        WriteUpdatePassword(parentWidget() ? parentWidget() : this, PasswordEdit->text(),
                            [](bool ok, const QString& error) {
                                if (!ok)
                                    ShowMessage(U("Параметры соединения"),
                                                PasswordNotStoredText(error), MsgIcon::Warning);
                            });
    }
    return true;
}

void TUpdateSettingsDialog::accept() {
    if (Store()) QDialog::accept();
}

}  // namespace silvar::ui
