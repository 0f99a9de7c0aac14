#pragma once

#include "sync/CloudDatabase.h"
#include "sync/postgres/PgConnection.h"

#include <memory>
#include <mutex>

namespace karvel {

// The sync server on PostgreSQL (the schema of schema.sql). Connects at the first request and
// again after the connection was lost; every row it touches is the logged-in role's own.
class PostgresCloudDatabase : public CloudDatabase {
public:
    explicit PostgresCloudDatabase(PgLogin login, int pageSize = 400);
    ~PostgresCloudDatabase() override;

    // Throws the connection's CloudError when the login fails.
    AccountStatus accountStatus() override;
    ConnectionSecurity connectionSecurity() override;
    void saveZone(const QString& zone) override;
    ZoneChangesPage fetchZoneChanges(const QString& zone, const std::optional<QByteArray>& token,
                                     const QString& assetDirectory) override;
    ModifyResult modifyRecords(const QString& zone, const QList<CloudRecord>& saves,
                               const QStringList& deletions) override;
    QSet<QString> assetNames(const QString& zone) override;

private:
    PgConnection& connection();
    void saveOne(PgConnection& db, const QString& zone, const CloudRecord& record, qint64 change);
    void deleteInBulk(PgConnection& db, const QString& zone, const QStringList& names, qint64& counter);

    PgLogin m_login;
    int m_pageSize;
    std::mutex m_mutex;
    std::unique_ptr<PgConnection> m_connection;
};

} // namespace karvel
