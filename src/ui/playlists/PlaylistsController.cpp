/*
 * Backs the playlists tab: binding a store loads its playlists into the model. No reload follows a
 * create or a delete made here; the model changes only through the store's playlistsChanged.
 */
#include "ui/playlists/PlaylistsController.h"

#include "ui/kit/StoreBinding.h"

#include "shared/Uuid.h"

namespace karvel {

PlaylistsController::PlaylistsController(QObject* parent)
    : SavingController(parent)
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
    if (!m_store)
        return;
    saveChange([&] { m_store->createPlaylist(name); });
}

void PlaylistsController::deletePlaylist(const QString& playlistID)
{
    const auto id = parseUuid(playlistID);
    // An unparsable id or a missing store is ignored silently.
    if (!id || !m_store)
        return;
    saveChange([&] { m_store->deletePlaylist(*id); });
}

} // namespace karvel
