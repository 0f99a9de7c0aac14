/*
 * Keeps the add-to-playlist sheet's model in step with the store and the chosen track. A store
 * change or a new track id reloads every playlist row with that track marked, while the title is
 * read only when the library or the track id changes. Toggle and create go through saveChange and
 * do not reload here; the model follows the store's playlistsChanged.
 */
#include "ui/playlists/AddToPlaylistController.h"

#include "ui/kit/StoreBinding.h"
#include "ui/kit/TrackLookup.h"

#include "shared/Uuid.h"

namespace karvel {

AddToPlaylistController::AddToPlaylistController(QObject* parent)
    : SavingController(parent)
{
}

void AddToPlaylistController::setPlaylistStore(PlaylistStore* store)
{
    // On a false result from rebindStore nothing is reloaded or announced.
    if (!rebindStore(m_store, store, this, &PlaylistStore::playlistsChanged, &AddToPlaylistController::reload))
        return;
    reload();
    emit playlistStoreChanged();
}

void AddToPlaylistController::setLibrary(Library* library)
{
    if (library == m_library)
        return;
    m_library = library;
    readTitle();
    emit libraryChanged();
}

QString AddToPlaylistController::trackID() const
{
    return textFromID(m_trackID);
}

void AddToPlaylistController::setTrackID(const QString& trackID)
{
    const QUuid id = idFromText(trackID);
    if (id == m_trackID)
        return;
    m_trackID = id;
    // readTitle emits trackChanged, which also serves as the notification for the new trackID.
    readTitle();
    reload();
}

void AddToPlaylistController::readTitle()
{
    const std::optional<Track> track = findTrack(m_library, m_trackID);
    m_trackTitle = track ? track->title : QString();
    emit trackChanged();
}

void AddToPlaylistController::reload()
{
    m_playlists.setPlaylists(m_store ? m_store->playlists() : QList<Playlist>{}, m_trackID);
}

void AddToPlaylistController::toggle(const QString& playlistID)
{
    const auto id = parseUuid(playlistID);
    if (!id || !m_store || m_trackID.isNull())
        return;
    const std::optional<Playlist> playlist = m_store->playlist(*id);
    if (!playlist)
        return;
    // A change that could not be saved is not made: the list keeps showing the files.
    saveChange([&] {
        // Membership is read from the snapshot taken before saveChange, so the toggle flips the
        // state the sheet last showed.
        if (playlist->trackIDs.contains(m_trackID))
            m_store->removeTrack(m_trackID, *id);
        else
            m_store->addTrack(m_trackID, *id);
    });
}

void AddToPlaylistController::createPlaylist(const QString& name)
{
    if (!m_store)
        return;
    saveChange([&] { m_store->createPlaylist(name); });
}

} // namespace karvel
