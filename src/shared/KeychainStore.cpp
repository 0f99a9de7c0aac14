/*
 * Implements the keychain over QtKeychain jobs, each created on the coroutine's own frame,
 * started, and awaited through its finished signal before its error code is read. save first
 * removes any existing entry for the account and then writes the new text, whatever the removal
 * reported.
 */
#include "shared/KeychainStore.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace karvel {

namespace {

const QString kService = QStringLiteral("KARVEL");

// Runs a QtKeychain job to its end; QtKeychain reports on the main thread.
QCoro::Task<void> finish(QKeychain::Job& job)
{
    // The job lives on the awaiting coroutine's frame, so auto-deletion must be off or the job
    // would delete itself after finishing.
    job.setAutoDelete(false);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
}

} // namespace

QCoro::Task<bool> SecretServiceKeychain::save(QString account, QString secret)
{
    co_await remove(account);
    QKeychain::WritePasswordJob job(kService);
    job.setKey(account);
    job.setTextData(secret);
    co_await finish(job);
    co_return job.error() == QKeychain::NoError;
}

QCoro::Task<std::optional<QString>> SecretServiceKeychain::load(QString account)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(account);
    co_await finish(job);
    if (job.error() != QKeychain::NoError)
        co_return std::nullopt;
    co_return job.textData();
}

QCoro::Task<bool> SecretServiceKeychain::remove(QString account)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(account);
    co_await finish(job);
    // A missing entry counts as removed, so save works the same for a new account.
    co_return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
}

} // namespace karvel
