#pragma once

#include "sync/CloudDatabase.h"

#include <mutex>

struct sqlite3;

namespace karvel {

// The server's model in one SQLite file, for a single machine with several profiles: two
// processes may use the file at once (WAL, a busy timeout, and every write transaction
// taken with BEGIN IMMEDIATE, so change numbers are handed out in commit order).
class SqliteCloudDatabase : public CloudDatabase {
public:
    explicit SqliteCloudDatabase(QString path, int pageSize = 400);
    ~SqliteCloudDatabase() override;

    AccountStatus accountStatus() override;
    void saveZone(const QString& zone) override;
    ZoneChangesPage fetchZoneChanges(const QString& zone, const std::optional<QByteArray>& token,
                                     const QString& assetDirectory) override;
    ModifyResult modifyRecords(const QString& zone, const QList<CloudRecord>& saves,
                               const QStringList& deletions) override;
    QSet<QString> assetNames(const QString& zone) override;

    // Administration, not used by the engine.
    // Forgets the deletions recorded so far: tokens from before now expire.
    void purgeDeletions(const QString& zone);
    void deleteZone(const QString& zone);
    // Bytes of fields and assets the file may hold; 0 for no limit.
    void setQuota(qint64 bytes);

private:
    sqlite3* connection();

    QString m_path;
    int m_pageSize;
    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

} // namespace karvel
