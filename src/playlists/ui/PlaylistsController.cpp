/*
 * Lists the playlists of a bound PlaylistStore for the UI, reloading on each playlistsChanged and
 * passing create and delete on; with no store it shows nothing and ignores requests.
 */
#include "playlists/ui/PlaylistsController.h"

#include "ui/StoreBinding.h"

#include "shared/Uuid.h"

namespace karvel {

PlaylistsController::PlaylistsController(QObject* parent)
    : QObject(parent)
{
}

void PlaylistsController::setPlaylistStore(PlaylistStore* store)
{
    if (!rebindStore(m_store, store, this, &PlaylistStore::playlistsChanged, &PlaylistsController::reload))
        return;
    reload();
    emit playlistStoreChanged();
}

void PlaylistsController::reload()
{
    m_playlists.setPlaylists(m_store ? m_store->playlists() : QList<Playlist>{});
}

void PlaylistsController::createPlaylist(const QString& name)
{
    if (m_store)
        m_store->createPlaylist(name);
}

void PlaylistsController::deletePlaylist(const QString& playlistID)
{
    // Text that is not a UUID is ignored.
    if (const auto id = parseUuid(playlistID); id && m_store)
        m_store->deletePlaylist(*id);
}

} // namespace karvel
