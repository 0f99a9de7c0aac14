#pragma once

#include "shared/Timestamp.h"
#include "store/RecordStore.h"
#include "sync/CloudDatabase.h"
#include "sync/SyncMerge.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace karvel {

// A fetched record as the pass speaks of it: its id, and the name a report gives it.
struct FetchedItem {
    QUuid id;
    QString title;
};

// A file that goes to the server with its record (a song's audio).
struct AssetUpload {
    QUuid id;
    QString title;
    // The record with the file attached, made only when it is sent.
    std::function<CloudRecord()> record;
};

// One kind of record the sync road carries between a store on this machine and the server.
// The engine drives every registered kind through one pass; main thread only, and no two
// passes at once.
class SyncedKind {
public:
    virtual ~SyncedKind() = default;

    // The record type on the server; a fetched record of another type is not this kind's.
    virtual QString recordType() const = 0;
    // False once the store went away.
    virtual bool isAlive() const = 0;
    virtual void reloadIfChanged() = 0;

    // Keeps a fetched record of this kind for the merge; nullopt when it cannot be read.
    virtual std::optional<FetchedItem> takeFetched(const CloudRecord& record) = 0;
    // Folds what was taken, and the deletions fetched, into the store: last writer wins, a
    // deletion wins over any copy. With nothing fetched the files are not written.
    virtual void mergeFetched(const QSet<QUuid>& deletedIDs) = 0;

    // What changed after the last push (every record when there was none), leaving out `deletions`.
    virtual QList<CloudRecord> changedRecords(const std::optional<Timestamp>& lastPushedAt,
                                              const QSet<QUuid>& deletions) const = 0;
    // Deleted here and not pushed yet.
    virtual QSet<QUuid> deletedIDs() const = 0;
    virtual void forgetPushedDeletions(const QSet<QUuid>& pushed) = 0;

    // A file fetched with a record of this kind, to be put in place; it is removed after.
    virtual void installAsset(const QUuid& /*id*/, const QString& /*path*/) {}
    // The files the server should have of this kind's records, except those of `deleted`.
    virtual QList<AssetUpload> assetUploads(const QSet<QUuid>& /*deleted*/) const { return {}; }
};

// How a record type is written on the server. A synced record has a QUuid `id` and a
// Timestamp `modifiedAt`.
template <typename Record>
struct CloudMapping {
    QString recordType;
    std::function<CloudRecord(const Record&)> toCloud;
    // nullopt for a record that cannot be read.
    std::function<std::optional<Record>(const CloudRecord&)> fromCloud;
    // The name a report gives a record.
    std::function<QString(const Record&)> title;
    KeepLocal<Record> keepLocal = nullptr;
};

// A kind kept in a RecordStore owned by `owner` (a store front end): the whole of what a
// new kind needs besides its mapping.
template <typename Record>
class StoreSyncedKind : public SyncedKind {
public:
    StoreSyncedKind(QObject& owner, RecordStore<Record>& store, CloudMapping<Record> mapping)
        : m_owner(&owner)
        , m_store(store)
        , m_mapping(std::move(mapping))
    {
    }

    QString recordType() const override { return m_mapping.recordType; }
    bool isAlive() const override { return !m_owner.isNull(); }
    void reloadIfChanged() override { m_store.reloadIfChanged(); }

    std::optional<FetchedItem> takeFetched(const CloudRecord& record) override
    {
        std::optional<Record> fetched = m_mapping.fromCloud(record);
        if (!fetched)
            return std::nullopt;
        FetchedItem item{fetched->id, m_mapping.title(*fetched)};
        m_fetched.append(std::move(*fetched));
        return item;
    }

    void mergeFetched(const QSet<QUuid>& deletedIDs) override
    {
        const QList<Record> fetched = std::exchange(m_fetched, {});
        if (fetched.isEmpty() && deletedIDs.isEmpty())
            return;
        m_store.modify([&](typename RecordStore<Record>::Set& state) {
            state.records = mergeRecords(state.records, fetched, deletedIDs, state.deletedIDs, m_mapping.keepLocal);
        });
    }

    QList<CloudRecord> changedRecords(const std::optional<Timestamp>& lastPushedAt,
                                      const QSet<QUuid>& deletions) const override
    {
        QList<CloudRecord> changed;
        for (const Record& record : m_store.records()) {
            // A record deleted in this request is never saved in it too.
            if ((!lastPushedAt || record.modifiedAt > *lastPushedAt) && !deletions.contains(record.id))
                changed.append(m_mapping.toCloud(record));
        }
        return changed;
    }

    QSet<QUuid> deletedIDs() const override { return m_store.deletedIDs(); }

    void forgetPushedDeletions(const QSet<QUuid>& pushed) override
    {
        if (m_store.deletedIDs().isEmpty())
            return;
        m_store.modify([&](typename RecordStore<Record>::Set& state) { state.deletedIDs -= pushed; });
    }

protected:
    const RecordStore<Record>& store() const { return m_store; }

private:
    QPointer<QObject> m_owner;
    RecordStore<Record>& m_store;
    CloudMapping<Record> m_mapping;
    QList<Record> m_fetched;
};

} // namespace karvel
