#pragma once

#include "library/Track.h"
#include "playlists/Playlist.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

namespace karvel {

// What a fetched copy keeps of the local record it replaces (a song keeps its file on this machine).
template <typename Record>
using KeepLocal = void (*)(Record& fetched, const Record& local);

// Last writer wins on modifiedAt; a deletion wins over any copy. `deletedIDs` are the
// deletions fetched from the server. `localTombstones` are ids this device deleted and has
// not pushed yet: a fetched copy of one of them is this device's own older record, and
// adding it back would resurrect the item (and make the following push save and delete
// the same record), so they count as deletions too.
template <typename Record>
QList<Record> mergeRecords(const QList<Record>& local, const QList<Record>& fetched, const QSet<QUuid>& deletedIDs,
                           const QSet<QUuid>& localTombstones, KeepLocal<Record> keepLocal = nullptr)
{
    QHash<QUuid, Record> byID;
    QList<QUuid> order;
    byID.reserve(local.size() + fetched.size());
    for (const Record& record : local) {
        if (!byID.contains(record.id))
            order.append(record.id);
        byID.insert(record.id, record);
    }
    for (Record record : fetched) {
        const auto existing = byID.find(record.id);
        if (existing == byID.end()) {
            byID.insert(record.id, record);
            order.append(record.id);
            continue;
        }
        if (keepLocal)
            keepLocal(record, *existing);
        if (record.modifiedAt > existing->modifiedAt)
            *existing = record;
    }
    QList<Record> result;
    result.reserve(order.size());
    for (const QUuid& id : order) {
        if (!deletedIDs.contains(id) && !localTombstones.contains(id))
            result.append(byID.value(id));
    }
    return result;
}

// A fetched song keeps the file it plays on this machine, and the fingerprint made of it.
void keepLocalFile(Track& fetched, const Track& local);

QList<Track> mergeTracks(const QList<Track>& local, const QList<Track>& fetched, const QSet<QUuid>& deletedIDs,
                         const QSet<QUuid>& localTombstones);
QList<Playlist> mergePlaylists(const QList<Playlist>& local, const QList<Playlist>& fetched,
                               const QSet<QUuid>& deletedIDs, const QSet<QUuid>& localTombstones);

} // namespace karvel
