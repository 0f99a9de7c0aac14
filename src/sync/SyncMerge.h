#pragma once

#include "library/Track.h"
#include "playlists/Playlist.h"

#include <QList>
#include <QSet>
#include <QUuid>

namespace karvel {

// Last writer wins on modifiedAt; a deletion wins over any copy. `deletedIDs` are the
// deletions fetched from the server. `localTombstones` are ids this device deleted and has
// not pushed yet: a fetched copy of one of them is this device's own older record, and
// adding it back would resurrect the item (and make the following push save and delete
// the same record), so they count as deletions too.
QList<Track> mergeTracks(const QList<Track>& local, const QList<Track>& fetched, const QSet<QUuid>& deletedIDs,
                         const QSet<QUuid>& localTombstones);
QList<Playlist> mergePlaylists(const QList<Playlist>& local, const QList<Playlist>& fetched,
                               const QSet<QUuid>& deletedIDs, const QSet<QUuid>& localTombstones);

} // namespace karvel
