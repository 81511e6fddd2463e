#include "update/UpdatePassword.h"

#include <qt6keychain/keychain.h>

#include <QMetaObject>
#include <QObject>

namespace silvar::ui {

namespace {
const QString kService = QStringLiteral("Silvar 3.0 update server");
const QString kKey = QStringLiteral("UpdatePassword");
}  // namespace

bool UpdatePasswordFromEnvironment() { return qEnvironmentVariableIsSet(kUpdatePasswordVariable); }

void ReadUpdatePassword(QObject* context, PasswordRead done) {
    if (UpdatePasswordFromEnvironment()) {
        const QString password = qEnvironmentVariable(kUpdatePasswordVariable);
        QMetaObject::invokeMethod(
            context, [done, password] { done(true, password, {}); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService, context);
    job->setKey(kKey);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError)
            done(true, read->textData(), {});
        else if (read->error() == QKeychain::EntryNotFound)
            done(true, {}, {});
        else
            done(false, {}, read->errorString());
    });
    job->start();
}

void WriteUpdatePassword(QObject* context, const QString& password, PasswordWritten done) {
    if (UpdatePasswordFromEnvironment()) {
        QMetaObject::invokeMethod(
            context, [done] { done(true, {}); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(kService, context);
    job->setKey(kKey);
    job->setTextData(password);
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, context, [done](QKeychain::Job* j) {
        done(j->error() == QKeychain::NoError, j->errorString());
    });
    job->start();
}

}  // namespace silvar::ui
