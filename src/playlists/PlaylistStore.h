#pragma once

#include "playlists/Playlist.h"
#include "library/StoreFile.h"

#include <QList>
#include <QObject>
#include <QSet>

namespace karvel {

// The one store of playlists, beside the library files. Every change is written through
// to playlists.json and playlists-tombstones.json at once; main thread only.
class PlaylistStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY playlistsChanged)

public:
    explicit PlaylistStore(QObject* parent = nullptr);
    explicit PlaylistStore(const QString& supportDirectory, QObject* parent = nullptr);

    const QList<Playlist>& playlists() const { return m_playlists; }
    int count() const { return int(m_playlists.size()); }
    std::optional<Playlist> playlist(const QUuid& id) const;
    // Replaces the whole list (the sync merge does this, then calls save).
    void setPlaylists(QList<Playlist> playlists);

    const QSet<QUuid>& deletedPlaylistIDs() const { return m_deletedPlaylistIDs; }
    void setDeletedPlaylistIDs(QSet<QUuid> ids);

    QString storeURL() const { return m_storeFile.path(); }
    QString tombstoneURL() const { return m_tombstoneFile.path(); }

    void createPlaylist(const QString& name);
    void deletePlaylist(const QUuid& playlistID);
    void addTrack(const QUuid& trackID, const QUuid& playlistID);
    void removeTrack(const QUuid& trackID, const QUuid& playlistID);

    void save();
    void saveTombstones();

signals:
    void playlistsChanged();
    void deletedPlaylistIDsChanged();

private:
    Playlist* findPlaylist(const QUuid& id);

    StoreFile m_storeFile;
    StoreFile m_tombstoneFile;
    QList<Playlist> m_playlists;
    QSet<QUuid> m_deletedPlaylistIDs;
};

} // namespace karvel
