#pragma once

#include "sync/CloudDatabase.h"

#include <QHash>
#include <QSet>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace karvel::test {

// The server's model in memory, shared by every handle made from one Store, with faults a
// test can inject: a failing request, a failing item, a lost reply, a broken record.
class FakeCloudStore {
public:
    struct Row {
        QString type;
        QHash<QString, CloudValue> fields;
        // Fields the fake holds as the server sent them, for a record that does not decode.
        bool malformed = false;
        qint64 change = 0;
        bool deleted = false;
        std::optional<QByteArray> asset;
        QString assetExtension;
    };
    struct Zone {
        QByteArray epoch;
        qint64 counter = 0;
        qint64 purgedThrough = 0;
        std::map<QString, Row> rows;
    };

    std::mutex mutex;
    std::map<QString, Zone> zones;
    qint64 quota = 0;

    // Called with the operation's name ("accountStatus", "saveZone", "fetchZoneChanges",
    // "modifyRecords", "assetNames") before it runs; may throw CloudError to fail the whole request.
    std::function<void(const QString&)> beforeRequest;
    AccountStatus status = AccountStatus::available;
    QHash<QString, CloudError> saveFailures;
    QHash<QString, CloudError> deleteFailures;
    // Records whose asset arrives one byte short of the size announced.
    QSet<QString> brokenDownloads;
    // Where the last fetch was told to put assets.
    QString lastAssetDirectory;
    // The next modifyRecords is applied, but its reply is lost.
    bool loseNextReply = false;
    int requestCount = 0;
    int modifyCount = 0;
};

class FakeCloudDatabase : public CloudDatabase {
public:
    explicit FakeCloudDatabase(std::shared_ptr<FakeCloudStore> store, int pageSize = 400)
        : m_store(std::move(store)), m_pageSize(pageSize) {}

    AccountStatus accountStatus() override;
    void saveZone(const QString& zone) override;
    ZoneChangesPage fetchZoneChanges(const QString& zone, const std::optional<QByteArray>& token,
                                     const QString& assetDirectory) override;
    ModifyResult modifyRecords(const QString& zone, const QList<CloudRecord>& saves,
                               const QStringList& deletions) override;
    QSet<QString> assetNames(const QString& zone) override;

    // Puts a record whose fields cannot be read.
    void putMalformedRecord(const QString& zone, const QString& type, const QString& name);

private:
    void before(const QString& operation);

    std::shared_ptr<FakeCloudStore> m_store;
    int m_pageSize;
};

} // namespace karvel::test
