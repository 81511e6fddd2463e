#include "update/UpdatePassword.h"

#include <qt6keychain/keychain.h>

#include <QMetaObject>
#include <QObject>
#include <optional>

namespace silvar::ui {

namespace {
const QString kService = QStringLiteral("Silvar 3.0 update server");
const QString kKey = QStringLiteral("UpdatePassword");

// Only touched on the window's thread.
std::optional<QString>& SessionPassword() {
    static std::optional<QString> password;
    return password;
}

// Why the keyring did not answer, in the user's words: QtKeychain's own
// texts are English ("Unknown error" where no password store runs).
QString KeyringErrorText(QKeychain::Error error) {
    switch (error) {
        case QKeychain::AccessDeniedByUser:
        case QKeychain::AccessDenied:
            return QString::fromUtf8("хранилище паролей отказало программе в доступе.");
        case QKeychain::CouldNotDeleteEntry:
            return QString::fromUtf8("хранилище паролей не смогло удалить старую запись.");
        default:
            // No backend, not implemented, or the bus answered nothing: on
            // this desktop no password store (Secret Service: GNOME Keyring,
            // KWallet) is running.
            return QString::fromUtf8(
                "на рабочем столе не запущено хранилище паролей (служба Secret Service, "
                "например GNOME Keyring или KWallet).");
    }
}

template <class F>
void Later(QObject* context, F&& f) {
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}
}  // namespace

bool UpdatePasswordFromEnvironment() { return qEnvironmentVariableIsSet(kUpdatePasswordVariable); }

void KeepUpdatePasswordForSession(const QString& password) { SessionPassword() = password; }

void ForgetSessionUpdatePassword() { SessionPassword().reset(); }

void ReadUpdatePassword(QObject* context, PasswordRead done) {
    if (UpdatePasswordFromEnvironment()) {
        Later(context, [done, password = qEnvironmentVariable(kUpdatePasswordVariable)] {
            done(PasswordSource::Environment, password, {});
        });
        return;
    }
    if (SessionPassword()) {
        Later(context, [done, password = *SessionPassword()] {
            done(PasswordSource::Session, password, {});
        });
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService, context);
    job->setKey(kKey);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError)
            done(PasswordSource::Keyring, read->textData(), {});
        else if (read->error() == QKeychain::EntryNotFound)
            done(PasswordSource::NotStored, {}, {});
        else
            done(PasswordSource::Unavailable, {}, KeyringErrorText(read->error()));
    });
    job->start();
}

void WriteUpdatePassword(QObject* context, const QString& password, PasswordWritten done) {
    if (UpdatePasswordFromEnvironment()) {
        Later(context, [done] { done(true, {}); });
        return;
    }
    // Kept at once, so a start before the keyring has answered uses it too.
    KeepUpdatePasswordForSession(password);
    auto* job = new QKeychain::WritePasswordJob(kService, context);
    job->setKey(kKey);
    job->setTextData(password);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* j) {
        const bool ok = j->error() == QKeychain::NoError;
        // Stored: the keyring holds it from now on.
        if (ok) ForgetSessionUpdatePassword();
        done(ok, ok ? QString() : KeyringErrorText(j->error()));
    });
    job->start();
}

}  // namespace silvar::ui
