#include "sync/SyncMerge.h"

#include <QHash>

namespace karvel {

namespace {

void adoptLocalFile(Track& fetched, const Track& local)
{
    fetched.bookmarkData = local.bookmarkData;
    if (!fetched.fileExtension)
        fetched.fileExtension = local.fileExtension;
}

void adoptLocalFile(Playlist&, const Playlist&) {}

template <typename Item>
QList<Item> merge(const QList<Item>& local, const QList<Item>& fetched, const QSet<QUuid>& deletedIDs,
                  const QSet<QUuid>& localTombstones)
{
    QHash<QUuid, Item> byID;
    QList<QUuid> order;
    byID.reserve(local.size() + fetched.size());
    for (const Item& item : local) {
        if (!byID.contains(item.id))
            order.append(item.id);
        byID.insert(item.id, item);
    }
    for (Item item : fetched) {
        const auto existing = byID.find(item.id);
        if (existing == byID.end()) {
            byID.insert(item.id, item);
            order.append(item.id);
            continue;
        }
        adoptLocalFile(item, *existing);
        if (item.modifiedAt > existing->modifiedAt)
            *existing = item;
    }
    QList<Item> result;
    result.reserve(order.size());
    for (const QUuid& id : order) {
        if (!deletedIDs.contains(id) && !localTombstones.contains(id))
            result.append(byID.value(id));
    }
    return result;
}

} // namespace

QList<Track> mergeTracks(const QList<Track>& local, const QList<Track>& fetched, const QSet<QUuid>& deletedIDs,
                         const QSet<QUuid>& localTombstones)
{
    return merge(local, fetched, deletedIDs, localTombstones);
}

QList<Playlist> mergePlaylists(const QList<Playlist>& local, const QList<Playlist>& fetched,
                               const QSet<QUuid>& deletedIDs, const QSet<QUuid>& localTombstones)
{
    return merge(local, fetched, deletedIDs, localTombstones);
}

} // namespace karvel
