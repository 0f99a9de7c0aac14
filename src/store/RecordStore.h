#pragma once

#include "shared/Json.h"
#include "store/RecordFiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QScopeGuard>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace karvel {

// The records of one kind and the ids of those deleted on this machine and not yet pushed.
// A record type has a QUuid `id` and equality.
template <typename Record>
struct RecordSet {
    QList<Record> records;
    QSet<QUuid> deletedIDs;
};

// The record of `records` with that id, or null.
template <typename Record>
Record* recordWithId(QList<Record>& records, const QUuid& id)
{
    for (Record& record : records) {
        if (record.id == id)
            return &record;
    }
    return nullptr;
}

// How one kind of record is written: "<stem>.json" holds the records as a JSON array,
// "<stem>-tombstones.json" the deleted ids, "<stem>.lock" is the lock beside them.
template <typename Record>
struct RecordFormat {
    QString stem;
    std::function<json::Ordered(const Record&)> encode;
    // Throws json::DecodeError for what is not a list of records.
    std::function<QList<Record>(const QByteArray&)> decode;
};

// One store of records of one kind, written through to its files at once; main thread only.
//
// Other processes (karvel-cli, a second window) write the same files. Each change is therefore
// applied to what the files hold at that moment: under the store's lock the files are read again
// if another process replaced them, the change is made to that state, and the result is written
// before the lock is released. When a write fails the change throws karvel::Error naming the
// file, and the store shows what the files hold. A file holding one id twice keeps the first
// record; a tombstone of a live record is dropped.
template <typename Record>
class RecordStore {
public:
    using Set = RecordSet<Record>;
    enum class Save { nothing, tombstones, both };
    // Told after a change or a reload, once the lock is released (so it may call the store
    // again): whether the records and whether the tombstones differ from before.
    using ChangeListener = std::function<void(bool recordsChanged, bool tombstonesChanged)>;

    RecordStore(const QString& directory, RecordFormat<Record> format, ChangeListener listener)
        : m_format(std::move(format))
        , m_files(directory, m_format.stem)
        , m_listener(std::move(listener))
    {
        load();
    }

    const QList<Record>& records() const { return m_state.records; }
    const QSet<QUuid>& deletedIDs() const { return m_state.deletedIDs; }
    std::optional<Record> find(const QUuid& id) const
    {
        for (const Record& record : m_state.records) {
            if (record.id == id)
                return record;
        }
        return std::nullopt;
    }

    const RecordFiles& files() const { return m_files; }

    // Runs `change` on the state the files hold now and saves what it says; `change` must not
    // call the store.
    void update(const std::function<Save(Set&)>& change)
    {
        const Set before = m_state;
        // Declared before the lock, so listeners hear of the change after it is released.
        const auto notify = qScopeGuard([this, &before] { notifyChanges(before); });
        const StoreLock lock = m_files.lock();
        refresh();
        m_files.requireWritable();
        Set next = m_state;
        const Save save = change(next);
        if (save == Save::nothing)
            return;
        // Tombstones first: if the second write fails, a deletion has not happened (a tombstone
        // of a live record is dropped on the next read), rather than happened with no tombstone
        // for sync.
        m_files.tombstones().writeIds(next.deletedIDs);
        if (save == Save::both)
            m_files.records().writeArray(encodeRecords(next.records));
        m_state.deletedIDs = std::move(next.deletedIDs);
        if (save == Save::both)
            m_state.records = std::move(next.records);
    }

    // Both files saved, whatever `change` did: how the sync merge folds its results in.
    void modify(const std::function<void(Set&)>& change)
    {
        update([&change](Set& state) {
            change(state);
            return Save::both;
        });
    }

    // `modify` for a front end whose state names its two parts in its own words.
    template <typename State>
    void modify(const std::function<void(State&)>& change, QList<Record> State::*records, QSet<QUuid> State::*deletedIDs)
    {
        modify([&](Set& set) {
            State state;
            state.*records = std::move(set.records);
            state.*deletedIDs = std::move(set.deletedIDs);
            change(state);
            set.records = std::move(state.*records);
            set.deletedIDs = std::move(state.*deletedIDs);
        });
    }

    void replaceRecords(QList<Record> records)
    {
        update([&records](Set& state) {
            state.records = std::move(records);
            return Save::both;
        });
    }

    void replaceDeletedIDs(QSet<QUuid> ids)
    {
        update([&ids](Set& state) {
            state.deletedIDs = std::move(ids);
            return Save::tombstones;
        });
    }

    void save()
    {
        update([](Set&) { return Save::both; });
    }

    void saveTombstones()
    {
        update([](Set&) { return Save::tombstones; });
    }

    // Reads the files again when another process has replaced them, and tells the listener.
    void reloadIfChanged()
    {
        const Set before = m_state;
        load();
        notifyChanges(before);
    }

    // From now on reloads by itself shortly after another process writes the files.
    void watchFiles()
    {
        m_files.watch([this] { reloadIfChanged(); });
    }

private:
    void load()
    {
        m_files.removeLeftovers();
        refresh();
    }

    void refresh()
    {
        if (auto records = m_files.records().template loadIfChanged<Record>(m_format.decode, keepFirstOfEachId<Record>)) {
            m_state.records = std::move(*records);
            m_files.tombstones().forget();
        }
        const auto dropLiveIds = [this](QSet<QUuid>& ids) { return removeLiveIds(ids, m_state.records); };
        if (auto ids = m_files.tombstones().loadIdsIfChanged(dropLiveIds))
            m_state.deletedIDs = std::move(*ids);
    }

    void notifyChanges(const Set& before)
    {
        const bool records = m_state.records != before.records;
        const bool tombstones = m_state.deletedIDs != before.deletedIDs;
        if ((records || tombstones) && m_listener)
            m_listener(records, tombstones);
    }

    // Every change rewrites the whole file; re-encoding only the records that changed keeps a
    // save of a large store cheap.
    QList<QByteArray> encodeRecords(const QList<Record>& records)
    {
        // Shared copies, not pointers: an insertion may move the cache's entries.
        QList<QByteArray> encoded;
        encoded.reserve(records.size());
        for (const Record& record : records) {
            auto cached = m_encoded.find(record.id);
            if (cached == m_encoded.end() || cached->first != record)
                cached = m_encoded.insert(record.id, {record, json::encode(m_format.encode(record))});
            encoded.append(cached->second);
        }
        // Records that are gone are forgotten, so the cache never outgrows the store.
        if (m_encoded.size() > records.size()) {
            QSet<QUuid> ids;
            ids.reserve(records.size());
            for (const Record& record : records)
                ids.insert(record.id);
            m_encoded.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
        }
        return encoded;
    }

    RecordFormat<Record> m_format;
    RecordFiles m_files;
    ChangeListener m_listener;
    Set m_state;
    QHash<QUuid, std::pair<Record, QByteArray>> m_encoded;
};

} // namespace karvel
