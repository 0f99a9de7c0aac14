/*
 * Turns the server setting into a CloudDatabase, choosing by URI scheme. An empty setting yields a
 * database whose account status is noAccount and whose other operations throw notAuthenticated. A
 * sqlite URI opens a file-backed database at its path, and a postgresql or postgres URI goes whole
 * to the PostgreSQL database. Any other text throws SyncError.
 */
#include "sync/servers/CloudServers.h"

#include "sync/ServerUri.h"
#include "sync/SyncError.h"
#include "sync/postgres/PostgresCloudDatabase.h"
#include "sync/sqlite/SqliteCloudDatabase.h"

#include <QUrl>

namespace karvel {

namespace {

// Until a server is set, every pass ends as "not signed in".
class NoServerDatabase : public CloudDatabase {
public:
    AccountStatus accountStatus() override { return AccountStatus::noAccount; }
    void saveZone(const QString&) override { throw notSignedIn(); }
    ZoneChangesPage fetchZoneChanges(const QString&, const std::optional<QByteArray>&, const QString&) override
    {
        throw notSignedIn();
    }
    ModifyResult modifyRecords(const QString&, const QList<CloudRecord>&, const QStringList&) override
    {
        throw notSignedIn();
    }
    QSet<QString> assetNames(const QString&) override { throw notSignedIn(); }

private:
    // The message is empty; the notAuthenticated code alone carries the meaning.
    static CloudError notSignedIn() { return CloudError(cloudErrorCode::notAuthenticated, QString()); }
};

SyncError badServer()
{
    return SyncError(QStringLiteral("同期サーバーの指定（cloudSync.server）を読めません。設定タブで sqlite:/// か postgresql:// で始まるURIを入れてください。"));
}

} // namespace

std::shared_ptr<CloudDatabase> openCloudDatabase(const QString& uri, const QString& password)
{
    if (uri.isEmpty())
        return std::make_shared<NoServerDatabase>();
    // Strict mode makes QUrl reject text it would otherwise tolerate, so malformed settings reach
    // badServer.
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        throw badServer();
    if (url.scheme() == QStringLiteral("sqlite")) {
        if (!url.host().isEmpty() || url.path().isEmpty() || !url.path().startsWith(QLatin1Char('/')))
            throw badServer();
        return std::make_shared<SqliteCloudDatabase>(url.path());
    }
    if (url.scheme() == QStringLiteral("postgresql") || url.scheme() == QStringLiteral("postgres")) {
        // The URI must hold no password; the password argument travels separately inside PgLogin.
        requireNoPasswordIn(uri);
        // libpq reads the URI itself (sslmode and its other options included).
        return std::make_shared<PostgresCloudDatabase>(PgLogin{uri, password});
    }
    throw badServer();
}

} // namespace karvel
