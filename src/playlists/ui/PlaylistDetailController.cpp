/*
 * Exposes one playlist's tracks and title to the UI, resolving the playlist's track IDs through
 * the Library and rebuilding whenever the PlaylistStore or the Library signals a change. Store,
 * library and playlist ID can be set in any order, since each setter calls reload; until all three
 * are present the list stays empty and the title is the default.
 */
#include "PlaylistDetailController.h"

#include "StoreBinding.h"

#include "shared/Uuid.h"

namespace karvel {

PlaylistDetailController::PlaylistDetailController(QObject* parent)
    : QObject(parent)
{
}

void PlaylistDetailController::setPlaylistStore(PlaylistStore* store)
{
    // Only when rebindStore returns true does the controller reload and announce the new store.
    if (!rebindStore(m_store, store, this, &PlaylistStore::playlistsChanged, &PlaylistDetailController::reload))
        return;
    reload();
    emit playlistStoreChanged();
}

void PlaylistDetailController::setLibrary(Library* library)
{
    if (library == m_library)
        return;
    // Drops every connection from the old library to this controller before following the new one.
    if (m_library)
        disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    if (m_library)
        connect(m_library, &Library::tracksChanged, this, &PlaylistDetailController::reload);
    reload();
    emit libraryChanged();
}

QString PlaylistDetailController::playlistID() const
{
    return m_playlistID.isNull() ? QString() : uuidText(m_playlistID);
}

void PlaylistDetailController::setPlaylistID(const QString& playlistID)
{
    // Text that does not parse becomes the null ID, which clears the playlist just as an empty
    // string does.
    const QUuid id = parseUuid(playlistID).value_or(QUuid());
    if (id == m_playlistID)
        return;
    m_playlistID = id;
    reload();
    emit playlistIDChanged();
}

void PlaylistDetailController::reload()
{
    const std::optional<Playlist> playlist = m_store ? m_store->playlist(m_playlistID) : std::nullopt;
    QList<Track> tracks;
    if (playlist && m_library) {
        // Track IDs the library no longer knows are skipped, so the list can be shorter than the
        // playlist.
        for (const QUuid& id : playlist->trackIDs) {
            if (std::optional<Track> track = m_library->track(id))
                tracks.append(std::move(*track));
        }
    }
    m_tracks.setTracks(std::move(tracks));
    const QString title = playlist ? playlist->name : QStringLiteral("プレイリスト");
    if (title != m_title) {
        m_title = title;
        emit contentChanged();
    }
}

void PlaylistDetailController::open(int row)
{
    const QList<Track>& tracks = m_tracks.tracks();
    if (row < 0 || row >= tracks.size())
        return;
    // The whole list goes with the row, so playback receives the playlist as its queue, starting
    // at that row.
    QStringList ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(uuidText(track.id));
    emit playbackRequested(ids, row);
}

void PlaylistDetailController::removeTrack(const QString& trackID)
{
    const auto id = parseUuid(trackID);
    if (!id || !m_store || !m_store->playlist(m_playlistID))
        return;
    m_store->removeTrack(*id, m_playlistID);
}

} // namespace karvel
