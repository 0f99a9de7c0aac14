#include "sync/ServerPasswords.h"

#include <QCoroSignal>
#include <QUrl>

#include <qt6keychain/keychain.h>

#include <memory>

namespace karvel {

namespace {

const QString service = QStringLiteral("KARVEL");

bool takesPassword(const QString& uri)
{
    const QString scheme = QUrl(uri).scheme();
    return scheme == QStringLiteral("postgresql") || scheme == QStringLiteral("postgres");
}

QString accountFor(const QString& uri)
{
    return QStringLiteral("cloudSync.server ") + QUrl(uri).adjusted(QUrl::RemovePassword).toString();
}

} // namespace

QCoro::Task<QString> readServerPassword(const QString& uri)
{
    if (!takesPassword(uri))
        co_return QString();
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    job->setAutoDelete(false);
    job->setKey(accountFor(uri));
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    co_return job->error() == QKeychain::NoError ? job->textData() : QString();
}

void writeServerPassword(const QString& uri, const QString& password, std::function<void(bool)> done)
{
    QKeychain::Job* job = nullptr;
    if (password.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(service);
    } else {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(password);
        job = write;
    }
    job->setKey(accountFor(uri));
    QObject::connect(job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* finished) {
        const bool kept = finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound;
        if (done)
            done(kept);
    });
    job->start();
}

} // namespace karvel
