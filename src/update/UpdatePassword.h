#pragma once
// The update server's password: the environment variable
// SILVAR_UPDATE_PASSWORD when it is set (headless use, the tests), else the
// desktop keyring. It is never written to a file, a log or the screen; while
// the variable is set the keyring is not touched at all.
#include <QString>
#include <functional>

class QObject;

namespace silvar::ui {

inline constexpr const char* kUpdatePasswordVariable = "SILVAR_UPDATE_PASSWORD";

bool UpdatePasswordFromEnvironment();

// Reads the password and calls done on the window's thread: ok with the
// password (empty when the keyring holds none), or not ok with the reason.
using PasswordRead = std::function<void(bool ok, const QString& password, const QString& error)>;
void ReadUpdatePassword(QObject* context, PasswordRead done);

// Stores the password in the keyring (nothing while the variable is set).
using PasswordWritten = std::function<void(bool ok, const QString& error)>;
void WriteUpdatePassword(QObject* context, const QString& password, PasswordWritten done);

}  // namespace silvar::ui
