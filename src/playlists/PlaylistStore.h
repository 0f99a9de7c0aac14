#pragma once

#include "playlists/Playlist.h"
#include "library/StoreFile.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>

namespace karvel {

class FolderWatcher;

// The one store of playlists, beside the library files. Every change is written through
// to playlists.json and playlists-tombstones.json at once; main thread only.
//
// As with the library, each change is applied, under the store's lock, to what the files
// hold at that moment, so no process loses another's changes; a failed write throws
// karvel::Error naming the file and leaves the store showing what the files hold.
class PlaylistStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY playlistsChanged)

public:
    struct State {
        QList<Playlist> playlists;
        QSet<QUuid> deletedPlaylistIDs;
    };

    explicit PlaylistStore(QObject* parent = nullptr);
    explicit PlaylistStore(const QString& supportDirectory, QObject* parent = nullptr);
    ~PlaylistStore() override;

    const QList<Playlist>& playlists() const { return m_state.playlists; }
    int count() const { return int(m_state.playlists.size()); }
    std::optional<Playlist> playlist(const QUuid& id) const;
    // Replaces the whole list and saves.
    void setPlaylists(QList<Playlist> playlists);

    const QSet<QUuid>& deletedPlaylistIDs() const { return m_state.deletedPlaylistIDs; }
    // Replaces the whole set and saves the tombstones.
    void setDeletedPlaylistIDs(QSet<QUuid> ids);

    // Runs `change` on the state the files hold now, under the store's lock, and saves
    // both files (the sync merge). `change` must not call the store.
    void modify(const std::function<void(State&)>& change);

    QString storeURL() const { return m_storeFile.path(); }
    QString tombstoneURL() const { return m_tombstoneFile.path(); }

    void createPlaylist(const QString& name);
    void deletePlaylist(const QUuid& playlistID);
    void addTrack(const QUuid& trackID, const QUuid& playlistID);
    void removeTrack(const QUuid& trackID, const QUuid& playlistID);

    void save();
    void saveTombstones();

    // Reads the files again when another process has replaced them, and notifies.
    void reloadIfChanged();
    // From now on reloads by itself shortly after another process writes the files.
    void watchFiles();

signals:
    void playlistsChanged();
    void deletedPlaylistIDsChanged();

private:
    enum class Save { nothing, tombstones, both };

    void load();
    void refresh();
    void update(const std::function<Save(State&)>& change);
    void notifyChanges(const State& before);

    QString m_supportDirectory;
    QString m_lockPath;
    StoreFile m_storeFile;
    StoreFile m_tombstoneFile;
    State m_state;
    FolderWatcher* m_watcher = nullptr;
};

} // namespace karvel
