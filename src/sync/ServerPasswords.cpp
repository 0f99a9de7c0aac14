#include "sync/ServerPasswords.h"

#include "shared/KeychainStore.h"
#include "sync/ServerUri.h"

#include <QCoroSignal>
#include <QUrl>

namespace karvel {

namespace {

bool takesPassword(const QString& uri)
{
    const QString scheme = QUrl(uri).scheme();
    return scheme == QStringLiteral("postgresql") || scheme == QStringLiteral("postgres");
}

// One item per server and user, so options added to the URI keep the password.
QString accountFor(const QString& uri)
{
    return QStringLiteral("cloudSync.server ") + serverAccount(uri);
}

// Where earlier versions kept it: under the whole URI.
QString uriAccountFor(const QString& uri)
{
    return QStringLiteral("cloudSync.server ") + QUrl(uri).adjusted(QUrl::RemovePassword).toString();
}

QCoro::Task<void> writeToKeychain(QString uri, QString password, std::function<void(bool)> done)
{
    SecretServiceKeychain keychain;
    const QString account = accountFor(uri);
    bool kept = password.isEmpty() ? co_await keychain.remove(account) : co_await keychain.save(account, password);
    // An item under the old name would otherwise answer for a password that was changed or removed.
    if (uriAccountFor(uri) != account)
        kept = co_await keychain.remove(uriAccountFor(uri)) && kept;
    if (done)
        done(kept);
}

} // namespace

QCoro::Task<QString> readServerPassword(const QString& uri)
{
    if (!takesPassword(uri))
        co_return QString();
    SecretServiceKeychain keychain;
    std::optional<QString> password = co_await keychain.load(accountFor(uri));
    if (!password)
        password = co_await keychain.load(uriAccountFor(uri));
    co_return password.value_or(QString());
}

void writeServerPassword(const QString& uri, const QString& password, std::function<void(bool)> done)
{
    writeToKeychain(uri, password, std::move(done));
}

} // namespace karvel
