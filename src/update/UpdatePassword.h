#pragma once
// The update server's password: the environment variable
// SILVAR_UPDATE_PASSWORD when it is set (headless use, the tests), else the
// password kept for this run of the program, else the desktop keyring. It is
// never written to a file, a log or the screen; while the variable is set the
// keyring is not touched at all.
//
// Where no keyring can be reached (no secret service on the desktop), the
// password the user types or sets is kept in this process's memory only,
// until the program ends.
#include <QString>
#include <functional>

class QObject;

namespace silvar::ui {

inline constexpr const char* kUpdatePasswordVariable = "SILVAR_UPDATE_PASSWORD";

bool UpdatePasswordFromEnvironment();

// Where a read password came from.
enum class PasswordSource {
    Environment,  // SILVAR_UPDATE_PASSWORD
    Session,      // kept in memory for this run of the program
    Keyring,      // the keyring's entry
    NotStored,    // the keyring holds no entry: the password is empty
    Unavailable,  // the keyring cannot be reached; the error says why (in Russian)
};

// Reads the password and calls done on the window's thread, never before
// ReadUpdatePassword has returned.
using PasswordRead =
    std::function<void(PasswordSource source, const QString& password, const QString& error)>;
void ReadUpdatePassword(QObject* context, PasswordRead done);

// Stores the password in the keyring (nothing while the variable is set). It
// is kept for this run of the program at once, and stays so when the keyring
// cannot take it (done then gets not ok and the keyring's error).
using PasswordWritten = std::function<void(bool ok, const QString& error)>;
void WriteUpdatePassword(QObject* context, const QString& password, PasswordWritten done);

// The password kept in memory for this run of the program.
void KeepUpdatePasswordForSession(const QString& password);
void ForgetSessionUpdatePassword();

}  // namespace silvar::ui
