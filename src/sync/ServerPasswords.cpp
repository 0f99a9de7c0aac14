#include "sync/ServerPasswords.h"

#include "shared/KeychainStore.h"

#include <QCoroSignal>
#include <QUrl>



namespace karvel {

namespace {

bool takesPassword(const QString& uri)
{
    const QString scheme = QUrl(uri).scheme();
    return scheme == QStringLiteral("postgresql") || scheme == QStringLiteral("postgres");
}

QString accountFor(const QString& uri)
{
    return QStringLiteral("cloudSync.server ") + QUrl(uri).adjusted(QUrl::RemovePassword).toString();
}

QCoro::Task<void> writeToKeychain(QString account, QString password, std::function<void(bool)> done)
{
    SecretServiceKeychain keychain;
    const bool kept = password.isEmpty() ? co_await keychain.remove(account) : co_await keychain.save(account, password);
    if (done)
        done(kept);
}

} // namespace

QCoro::Task<QString> readServerPassword(const QString& uri)
{
    if (!takesPassword(uri))
        co_return QString();
    SecretServiceKeychain keychain;
    const QString account = accountFor(uri);
    const std::optional<QString> password = co_await keychain.load(account);
    co_return password.value_or(QString());
}

void writeServerPassword(const QString& uri, const QString& password, std::function<void(bool)> done)
{
    writeToKeychain(accountFor(uri), password, std::move(done));
}

} // namespace karvel
