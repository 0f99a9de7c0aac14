#include "FakeCloudDatabase.h"

#include "shared/Uuid.h"
#include "sync/AssetDownload.h"
#include "sync/CloudFieldsJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace karvel::test {

namespace {

FakeCloudStore::Zone& requireZone(FakeCloudStore& store, const QString& zone)
{
    const auto found = store.zones.find(zone);
    if (found == store.zones.end())
        throw CloudError(cloudErrorCode::zoneNotFound, QStringLiteral("no zone"));
    return found->second;
}

} // namespace

void FakeCloudDatabase::before(const QString& operation)
{
    ++m_store->requestCount;
    if (m_store->beforeRequest)
        m_store->beforeRequest(operation);
}

AccountStatus FakeCloudDatabase::accountStatus()
{
    const std::lock_guard lock(m_store->mutex);
    before(QStringLiteral("accountStatus"));
    return m_store->status;
}

void FakeCloudDatabase::saveZone(const QString& zone)
{
    const std::lock_guard lock(m_store->mutex);
    before(QStringLiteral("saveZone"));
    if (!m_store->zones.contains(zone))
        m_store->zones[zone].epoch = QUuid::createUuid().toRfc4122();
}

ZoneChangesPage FakeCloudDatabase::fetchZoneChanges(const QString& zoneName, const std::optional<QByteArray>& token,
                                                    const QString& assetDirectory)
{
    const std::lock_guard lock(m_store->mutex);
    m_store->lastAssetDirectory = assetDirectory;
    before(QStringLiteral("fetchZoneChanges"));
    const FakeCloudStore::Zone& zone = requireZone(*m_store, zoneName);
    qint64 since = 0;
    if (token) {
        const auto content = decodeChangeToken(*token);
        if (!content || content->zoneEpoch != zone.epoch || content->change < zone.purgedThrough || content->change > zone.counter)
            throw CloudError(cloudErrorCode::changeTokenExpired, QStringLiteral("token expired"));
        since = content->change;
    }
    std::map<qint64, std::pair<QString, const FakeCloudStore::Row*>> byChange;
    for (const auto& [name, row] : zone.rows) {
        if (row.change > since)
            byChange.emplace(row.change, std::make_pair(name, &row));
    }
    ZoneChangesPage page;
    qint64 last = since;
    int count = 0;
    for (const auto& [change, entry] : byChange) {
        if (++count > m_pageSize) {
            page.moreComing = true;
            break;
        }
        last = change;
        const auto& [name, row] = entry;
        if (row->deleted) {
            page.deletions.append(name);
            continue;
        }
        FetchedRecord fetched{name, std::nullopt, std::nullopt, std::nullopt};
        if (row->malformed) {
            fetched.error = CloudError(cloudErrorCode::internalError, QStringLiteral("broken record"));
        } else {
            fetched.record = CloudRecord{row->type, name, row->fields, std::nullopt};
            if (row->asset) {
                // A broken download announces one byte more than it delivers.
                const qint64 announced = row->asset->size() + (m_store->brokenDownloads.contains(name) ? 1 : 0);
                AssetDownload download(assetDirectory, row->assetExtension, announced);
                try {
                    download.append(*row->asset);
                    fetched.record->assetPath = download.finish();
                } catch (const CloudError& error) {
                    if (error.code() != cloudErrorCode::assetDamaged)
                        throw;
                    fetched.assetError = error;
                }
            }
        }
        page.modifications.append(fetched);
    }
    page.token = encodeChangeToken({zone.epoch, page.moreComing ? last : zone.counter});
    return page;
}

ModifyResult FakeCloudDatabase::modifyRecords(const QString& zoneName, const QList<CloudRecord>& saves,
                                              const QStringList& deletions)
{
    const std::lock_guard lock(m_store->mutex);
    before(QStringLiteral("modifyRecords"));
    ++m_store->modifyCount;
    FakeCloudStore::Zone& zone = requireZone(*m_store, zoneName);
    const FakeCloudStore::Zone before = zone;
    ModifyResult result;
    for (const CloudRecord& record : saves) {
        ItemResult item{record.name, std::nullopt};
        if (m_store->saveFailures.contains(record.name)) {
            item.error = *m_store->saveFailures.constFind(record.name);
        } else {
            std::optional<QByteArray> asset;
            if (record.assetPath) {
                QFile file(*record.assetPath);
                if (file.open(QIODevice::ReadOnly))
                    asset = file.readAll();
                else
                    item.error = CloudError(cloudErrorCode::assetFileNotFound, QStringLiteral("asset missing"));
            }
            if (!item.error) {
                FakeCloudStore::Row& row = zone.rows[record.name];
                row.type = record.type;
                row.fields = record.fields;
                row.malformed = false;
                row.deleted = false;
                row.change = ++zone.counter;
                if (asset) {
                    row.asset = asset;
                    row.assetExtension = QFileInfo(*record.assetPath).suffix();
                }
            }
        }
        result.saves.append(item);
    }
    for (const QString& name : deletions) {
        ItemResult item{name, std::nullopt};
        if (m_store->deleteFailures.contains(name)) {
            item.error = *m_store->deleteFailures.constFind(name);
        } else {
            FakeCloudStore::Row& row = zone.rows[name];
            row = FakeCloudStore::Row{};
            row.deleted = true;
            row.change = ++zone.counter;
        }
        result.deletes.append(item);
    }
    if (m_store->quota > 0) {
        qint64 used = 0;
        for (const auto& [name, row] : zone.rows)
            used += encodeCloudFields(row.fields).size() + (row.asset ? row.asset->size() : 0);
        if (used > m_store->quota) {
            zone = before;
            throw CloudError(cloudErrorCode::quotaExceeded, QStringLiteral("quota"));
        }
    }
    if (m_store->loseNextReply) {
        m_store->loseNextReply = false;
        throw CloudError(cloudErrorCode::networkFailure, QStringLiteral("connection lost"));
    }
    return result;
}

QSet<QString> FakeCloudDatabase::assetNames(const QString& zoneName)
{
    const std::lock_guard lock(m_store->mutex);
    before(QStringLiteral("assetNames"));
    QSet<QString> names;
    for (const auto& [name, row] : requireZone(*m_store, zoneName).rows) {
        if (row.asset && !row.deleted)
            names.insert(name);
    }
    return names;
}

void FakeCloudDatabase::putMalformedRecord(const QString& zoneName, const QString& type, const QString& name)
{
    const std::lock_guard lock(m_store->mutex);
    FakeCloudStore::Zone& zone = requireZone(*m_store, zoneName);
    FakeCloudStore::Row& row = zone.rows[name];
    row = FakeCloudStore::Row{};
    row.type = type;
    row.malformed = true;
    row.change = ++zone.counter;
}

} // namespace karvel::test
