#pragma once
// TUpdateSettingsDialog: the connection to the update server (host, port,
// login, password, encryption), opened from the update frame. Host, port and
// login go to the registry key of the update, the password to the desktop
// keyring (or, where no keyring can be reached, to memory for this run of the
// program); an empty password field keeps the stored password.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace silvar::ui {

class TUpdateSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateSettingsDialog(QWidget* parent);

    QLineEdit* HostEdit = nullptr;
    QSpinBox* PortEdit = nullptr;
    QLineEdit* UserEdit = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QComboBox* TlsBox = nullptr;

    // Checks the values and stores them; false (with a message) keeps the
    // dialog open.
    bool Store();
    void accept() override;
};

}  // namespace silvar::ui
