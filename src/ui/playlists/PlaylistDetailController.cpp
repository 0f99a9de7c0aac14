/*
 * Builds one playlist's screen from its id. Reload looks the playlist up in the store, keeps the
 * tracks the library still finds, and fills the track model; when the playlist is not found the
 * list is empty and titled "プレイリスト". Setting the store, the library or the id reloads, and so do
 * the store's playlistsChanged and the library's tracksChanged.
 */
#include "ui/playlists/PlaylistDetailController.h"

#include "ui/kit/StoreBinding.h"
#include "ui/kit/TrackLookup.h"

#include "shared/Uuid.h"

namespace karvel {

PlaylistDetailController::PlaylistDetailController(QObject* parent)
    : SavingController(parent)
{
}

void PlaylistDetailController::setPlaylistStore(PlaylistStore* store)
{
    if (!rebindStore(m_store, store, this, &PlaylistStore::playlistsChanged, &PlaylistDetailController::reload))
        return;
    reload();
    emit playlistStoreChanged();
}

void PlaylistDetailController::setLibrary(Library* library)
{
    if (!rebindStore(m_library, library, this, &Library::tracksChanged, &PlaylistDetailController::reload))
        return;
    reload();
    emit libraryChanged();
}

QString PlaylistDetailController::playlistID() const
{
    return textFromID(m_playlistID);
}

void PlaylistDetailController::setPlaylistID(const QString& playlistID)
{
    const QUuid id = idFromText(playlistID);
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
        // Rows follow the playlist's order, and ids the library no longer has are dropped. For
        // example, five ids with one missing give four rows.
        for (const QUuid& id : playlist->trackIDs) {
            if (std::optional<Track> track = findTrack(m_library, id))
                tracks.append(std::move(*track));
        }
    }
    m_tracks.setTracks(std::move(tracks));
    const QString title = playlist ? playlist->name : QStringLiteral("プレイリスト");
    // Only the title is compared here, so contentChanged fires just when the name differs.
    if (title != m_title) {
        m_title = title;
        emit contentChanged();
    }
}

void PlaylistDetailController::open(int row)
{
    if (row < 0 || row >= m_tracks.rowCount())
        return;
    // The whole list of ids goes with the row. For example, row 2 of four tracks starts at the
    // third.
    emit playbackRequested(m_tracks.trackIDs(), row);
}

void PlaylistDetailController::removeTrack(const QString& trackID)
{
    const auto id = parseUuid(trackID);
    if (!id || !m_store || !m_store->playlist(m_playlistID))
        return;
    // A change that could not be saved is not made: the list keeps showing the files.
    saveChange([&] { m_store->removeTrack(*id, m_playlistID); });
}

} // namespace karvel
