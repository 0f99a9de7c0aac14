#include "playlists/PlaylistStore.h"

#include "library/FileServices.h"
#include "shared/Uuid.h"

#include <QDir>

namespace karvel {

PlaylistStore::PlaylistStore(QObject* parent)
    : PlaylistStore(files::applicationSupportDirectory(), parent)
{
}

PlaylistStore::PlaylistStore(const QString& supportDirectory, QObject* parent)
    : QObject(parent)
    , m_storeFile(QDir(supportDirectory).filePath(QStringLiteral("playlists.json")))
    , m_tombstoneFile(QDir(supportDirectory).filePath(QStringLiteral("playlists-tombstones.json")))
{
    files::createDirectory(supportDirectory);
    m_playlists = m_storeFile.load<Playlist>(decodePlaylist);
    m_deletedPlaylistIDs = m_tombstoneFile.loadUuidSet();
}

std::optional<Playlist> PlaylistStore::playlist(const QUuid& id) const
{
    for (const Playlist& playlist : m_playlists) {
        if (playlist.id == id)
            return playlist;
    }
    return std::nullopt;
}

Playlist* PlaylistStore::findPlaylist(const QUuid& id)
{
    for (Playlist& playlist : m_playlists) {
        if (playlist.id == id)
            return &playlist;
    }
    return nullptr;
}

void PlaylistStore::setPlaylists(QList<Playlist> playlists)
{
    m_playlists = std::move(playlists);
    emit playlistsChanged();
}

void PlaylistStore::setDeletedPlaylistIDs(QSet<QUuid> ids)
{
    m_deletedPlaylistIDs = std::move(ids);
    emit deletedPlaylistIDsChanged();
}

void PlaylistStore::createPlaylist(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    Playlist playlist;
    playlist.id = makeUuid();
    playlist.name = trimmed;
    playlist.createdAt = Timestamp::now();
    playlist.modifiedAt = playlist.createdAt;
    m_playlists.append(std::move(playlist));
    emit playlistsChanged();
    save();
}

void PlaylistStore::deletePlaylist(const QUuid& playlistID)
{
    const auto removed = m_playlists.removeIf([&playlistID](const Playlist& p) { return p.id == playlistID; });
    m_deletedPlaylistIDs.insert(playlistID);
    if (removed > 0)
        emit playlistsChanged();
    emit deletedPlaylistIDsChanged();
    save();
}

void PlaylistStore::addTrack(const QUuid& trackID, const QUuid& playlistID)
{
    Playlist* playlist = findPlaylist(playlistID);
    if (!playlist || playlist->trackIDs.contains(trackID))
        return;
    playlist->trackIDs.append(trackID);
    playlist->modifiedAt = Timestamp::now();
    emit playlistsChanged();
    save();
}

void PlaylistStore::removeTrack(const QUuid& trackID, const QUuid& playlistID)
{
    Playlist* playlist = findPlaylist(playlistID);
    if (!playlist)
        return;
    playlist->trackIDs.removeAll(trackID);
    playlist->modifiedAt = Timestamp::now();
    emit playlistsChanged();
    save();
}

void PlaylistStore::save()
{
    json::Ordered array = json::Ordered::array();
    for (const Playlist& playlist : m_playlists)
        array.push_back(encodePlaylist(playlist));
    m_storeFile.write(array);
    saveTombstones();
}

void PlaylistStore::saveTombstones()
{
    m_tombstoneFile.writeUuidSet(m_deletedPlaylistIDs);
}

} // namespace karvel
