/*
 * Keeps playlists and the IDs of deleted ones (tombstones) in a generic record store. Each edit
 * runs through m_store.update, with a lambda that changes the records and returns a Records::Save
 * value telling what to write, or nothing when the edit had no effect. The store's change callback
 * turns its two flags into separate Qt signals.
 */
#include "playlists/PlaylistStore.h"

#include "shared/FileServices.h"
#include "shared/Uuid.h"

namespace karvel {

RecordFormat<Playlist> playlistRecordFormat()
{
    // Pairs the record name with the playlist encoder and decoder.
    return {QStringLiteral("playlists"), encodePlaylist, decodePlaylists};
}

PlaylistStore::PlaylistStore(QObject* parent)
    : PlaylistStore(files::applicationSupportDirectory(), parent)
{
}

// The callback says separately whether records or tombstones changed, and only the matching signal
// is emitted.
PlaylistStore::PlaylistStore(const QString& supportDirectory, QObject* parent)
    : QObject(parent)
    , m_store(supportDirectory, playlistRecordFormat(),
              [this](bool playlists, bool tombstones) {
                  if (playlists)
                      emit playlistsChanged();
                  if (tombstones)
                      emit deletedPlaylistIDsChanged();
              })
{
}

PlaylistStore::~PlaylistStore() = default;

void PlaylistStore::reloadIfChanged()
{
    m_store.reloadIfChanged();
}

void PlaylistStore::watchFiles()
{
    m_store.watchFiles();
}

std::optional<Playlist> PlaylistStore::playlist(const QUuid& id) const
{
    return m_store.find(id);
}

void PlaylistStore::setPlaylists(QList<Playlist> playlists)
{
    m_store.replaceRecords(std::move(playlists));
}

void PlaylistStore::setDeletedPlaylistIDs(QSet<QUuid> ids)
{
    m_store.replaceDeletedIDs(std::move(ids));
}

void PlaylistStore::modify(const std::function<void(State&)>& change)
{
    // Passes member pointers, so the store can hand State's two fields to `change`.
    m_store.modify(change, &State::playlists, &State::deletedPlaylistIDs);
}

void PlaylistStore::createPlaylist(const QString& name)
{
    const QString trimmed = name.trimmed();
    // Blank or whitespace-only names are ignored; the name is stored trimmed.
    if (trimmed.isEmpty())
        return;
    Playlist playlist;
    playlist.id = makeUuid();
    playlist.name = trimmed;
    playlist.createdAt = Timestamp::now();
    // A new playlist starts with modifiedAt equal to createdAt.
    playlist.modifiedAt = playlist.createdAt;
    m_store.update([&playlist](Records::Set& state) {
        state.records.append(std::move(playlist));
        return Records::Save::both;
    });
}

void PlaylistStore::deletePlaylist(const QUuid& playlistID)
{
    m_store.update([&playlistID](Records::Set& state) {
        // An ID that is not in the list still gets a tombstone and is still saved.
        state.records.removeIf([&playlistID](const Playlist& p) { return p.id == playlistID; });
        state.deletedIDs.insert(playlistID);
        return Records::Save::both;
    });
}

void PlaylistStore::addTrack(const QUuid& trackID, const QUuid& playlistID)
{
    m_store.update([&](Records::Set& state) {
        Playlist* playlist = recordWithId(state.records, playlistID);
        // An unknown playlist or a track already in it changes nothing and saves nothing.
        if (!playlist || playlist->trackIDs.contains(trackID))
            return Records::Save::nothing;
        playlist->trackIDs.append(trackID);
        playlist->modifiedAt = Timestamp::now();
        return Records::Save::both;
    });
}

void PlaylistStore::removeTrack(const QUuid& trackID, const QUuid& playlistID)
{
    m_store.update([&](Records::Set& state) {
        Playlist* playlist = recordWithId(state.records, playlistID);
        if (!playlist)
            return Records::Save::nothing;
        // Stamps modifiedAt and saves even when the track was not in the playlist.
        playlist->trackIDs.removeAll(trackID);
        playlist->modifiedAt = Timestamp::now();
        return Records::Save::both;
    });
}

void PlaylistStore::save()
{
    m_store.save();
}

void PlaylistStore::saveTombstones()
{
    m_store.saveTombstones();
}

} // namespace karvel
