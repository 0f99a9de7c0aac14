#pragma once

#include "playlists/Playlist.h"
#include "store/RecordStore.h"

#include <QList>
#include <QObject>
#include <QSet>

#include <functional>

namespace karvel {

// playlists.json and playlists-tombstones.json.
RecordFormat<Playlist> playlistRecordFormat();

// The one store of playlists, kept beside the library in playlists.json and
// playlists-tombstones.json by a RecordStore; main thread only.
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

    const QList<Playlist>& playlists() const { return m_store.records(); }
    int count() const { return int(m_store.records().size()); }
    std::optional<Playlist> playlist(const QUuid& id) const;
    // Replaces the whole list and saves.
    void setPlaylists(QList<Playlist> playlists);

    const QSet<QUuid>& deletedPlaylistIDs() const { return m_store.deletedIDs(); }
    // Replaces the whole set and saves the tombstones.
    void setDeletedPlaylistIDs(QSet<QUuid> ids);

    // Runs `change` on the state the files hold now, under the store's lock, and saves
    // both files (the sync merge). `change` must not call the store.
    void modify(const std::function<void(State&)>& change);

    // The records themselves, for what treats every kind alike (the sync road).
    RecordStore<Playlist>& recordStore() { return m_store; }

    QString storeURL() const { return m_store.files().records().path(); }
    QString tombstoneURL() const { return m_store.files().tombstones().path(); }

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
    using Records = RecordStore<Playlist>;

    Records m_store;
};

} // namespace karvel
