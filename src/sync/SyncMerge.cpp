#include "sync/SyncMerge.h"

namespace karvel {

void keepLocalFile(Track& fetched, const Track& local)
{
    fetched.bookmarkData = local.bookmarkData;
    if (!fetched.fileExtension)
        fetched.fileExtension = local.fileExtension;
    // Made from that file here; a copy from a device that does not make fingerprints carries none.
    if (!fetched.fingerprint)
        fetched.fingerprint = local.fingerprint;
}

QList<Track> mergeTracks(const QList<Track>& local, const QList<Track>& fetched, const QSet<QUuid>& deletedIDs,
                         const QSet<QUuid>& localTombstones)
{
    return mergeRecords(local, fetched, deletedIDs, localTombstones, keepLocalFile);
}

QList<Playlist> mergePlaylists(const QList<Playlist>& local, const QList<Playlist>& fetched,
                               const QSet<QUuid>& deletedIDs, const QSet<QUuid>& localTombstones)
{
    return mergeRecords(local, fetched, deletedIDs, localTombstones);
}

} // namespace karvel
