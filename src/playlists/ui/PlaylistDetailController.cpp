#include "PlaylistDetailController.h"

#include "shared/Uuid.h"

namespace karvel {

PlaylistDetailController::PlaylistDetailController(QObject* parent)
    : QObject(parent)
{
}

void PlaylistDetailController::setPlaylistStore(PlaylistStore* store)
{
    if (store == m_store)
        return;
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store)
        connect(m_store, &PlaylistStore::playlistsChanged, this, &PlaylistDetailController::reload);
    reload();
    emit playlistStoreChanged();
}

void PlaylistDetailController::setLibrary(Library* library)
{
    if (library == m_library)
        return;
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
