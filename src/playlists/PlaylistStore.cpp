#include "playlists/PlaylistStore.h"

#include "library/FileServices.h"
#include "library/FolderWatcher.h"
#include "shared/Error.h"
#include "shared/StoreLock.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QScopeGuard>


namespace karvel {

namespace {

Playlist* findPlaylist(QList<Playlist>& playlists, const QUuid& id)
{
    for (Playlist& playlist : playlists) {
        if (playlist.id == id)
            return &playlist;
    }
    return nullptr;
}

} // namespace

PlaylistStore::PlaylistStore(QObject* parent)
    : PlaylistStore(files::applicationSupportDirectory(), parent)
{
}

PlaylistStore::PlaylistStore(const QString& supportDirectory, QObject* parent)
    : QObject(parent)
    , m_supportDirectory(supportDirectory)
    , m_lockPath(QDir(supportDirectory).filePath(QStringLiteral("playlists.lock")))
    , m_storeFile(QDir(supportDirectory).filePath(QStringLiteral("playlists.json")))
    , m_tombstoneFile(QDir(supportDirectory).filePath(QStringLiteral("playlists-tombstones.json")))
{
    files::createDirectory(supportDirectory);
    load();
}

PlaylistStore::~PlaylistStore() = default;

void PlaylistStore::load()
{
    removeLeftoversUnderLock(m_lockPath, {&m_storeFile, &m_tombstoneFile});
    refresh();
}

void PlaylistStore::refresh()
{
    if (auto playlists = m_storeFile.loadIfChanged<Playlist>(decodePlaylists, keepFirstOfEachId<Playlist>)) {
        m_state.playlists = std::move(*playlists);
        m_tombstoneFile.forget();
    }
    const auto dropLiveIds = [this](QSet<QUuid>& ids) { return removeLiveIds(ids, m_state.playlists); };
    if (auto ids = m_tombstoneFile.loadIdsIfChanged(dropLiveIds))
        m_state.deletedPlaylistIDs = std::move(*ids);
}

void PlaylistStore::update(const std::function<Save(State&)>& change)
{
    const State before = m_state;
    // Declared before the lock, so observers hear of the change after it is released and
    // may call the store again.
    const auto notify = qScopeGuard([this, &before] { notifyChanges(before); });
    const StoreLock lock(m_lockPath);
    refresh();
    m_storeFile.requireWritable();
    m_tombstoneFile.requireWritable();
    State next = m_state;
    const Save save = change(next);
    if (save == Save::nothing)
        return;
    // Tombstones first: if the second write fails, a deletion has not happened (a tombstone of a
    // live playlist is dropped on the next read), rather than happened with no tombstone for sync.
    m_tombstoneFile.writeIds(next.deletedPlaylistIDs);
    if (save == Save::both) {
        json::Ordered array = json::Ordered::array();
        for (const Playlist& playlist : std::as_const(next.playlists))
            array.push_back(encodePlaylist(playlist));
        m_storeFile.write(array);
    }
    m_state.deletedPlaylistIDs = std::move(next.deletedPlaylistIDs);
    if (save == Save::both)
        m_state.playlists = std::move(next.playlists);
}

void PlaylistStore::notifyChanges(const State& before)
{
    if (m_state.playlists != before.playlists)
        emit playlistsChanged();
    if (m_state.deletedPlaylistIDs != before.deletedPlaylistIDs)
        emit deletedPlaylistIDsChanged();
}

void PlaylistStore::reloadIfChanged()
{
    const State before = m_state;
    load();
    notifyChanges(before);
}

void PlaylistStore::watchFiles()
{
    if (m_watcher)
        return;
    m_watcher = new FolderWatcher(m_supportDirectory, this);
    connect(m_watcher, &FolderWatcher::changed, this, &PlaylistStore::reloadIfChanged);
}

std::optional<Playlist> PlaylistStore::playlist(const QUuid& id) const
{
    for (const Playlist& playlist : m_state.playlists) {
        if (playlist.id == id)
            return playlist;
    }
    return std::nullopt;
}

void PlaylistStore::setPlaylists(QList<Playlist> playlists)
{
    update([&playlists](State& state) {
        state.playlists = std::move(playlists);
        return Save::both;
    });
}

void PlaylistStore::setDeletedPlaylistIDs(QSet<QUuid> ids)
{
    update([&ids](State& state) {
        state.deletedPlaylistIDs = std::move(ids);
        return Save::tombstones;
    });
}

void PlaylistStore::modify(const std::function<void(State&)>& change)
{
    update([&change](State& state) {
        change(state);
        return Save::both;
    });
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
    update([&playlist](State& state) {
        state.playlists.append(std::move(playlist));
        return Save::both;
    });
}

void PlaylistStore::deletePlaylist(const QUuid& playlistID)
{
    update([&playlistID](State& state) {
        state.playlists.removeIf([&playlistID](const Playlist& p) { return p.id == playlistID; });
        state.deletedPlaylistIDs.insert(playlistID);
        return Save::both;
    });
}

void PlaylistStore::addTrack(const QUuid& trackID, const QUuid& playlistID)
{
    update([&](State& state) {
        Playlist* playlist = findPlaylist(state.playlists, playlistID);
        if (!playlist || playlist->trackIDs.contains(trackID))
            return Save::nothing;
        playlist->trackIDs.append(trackID);
        playlist->modifiedAt = Timestamp::now();
        return Save::both;
    });
}

void PlaylistStore::removeTrack(const QUuid& trackID, const QUuid& playlistID)
{
    update([&](State& state) {
        Playlist* playlist = findPlaylist(state.playlists, playlistID);
        if (!playlist)
            return Save::nothing;
        playlist->trackIDs.removeAll(trackID);
        playlist->modifiedAt = Timestamp::now();
        return Save::both;
    });
}

void PlaylistStore::save()
{
    update([](State&) { return Save::both; });
}

void PlaylistStore::saveTombstones()
{
    update([](State&) { return Save::tombstones; });
}

} // namespace karvel
