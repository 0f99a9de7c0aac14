#include "library/Library.h"

#include "library/FileServices.h"
#include "library/FolderWatcher.h"
#include "media/AudioTags.h"
#include "media/MediaErrors.h"
#include "media/MediaServices.h"
#include "shared/Error.h"
#include "shared/StoreLock.h"
#include "shared/StoredText.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QScopeGuard>

#include <cmath>

namespace karvel {

namespace {

double finiteOrZero(double seconds)
{
    return std::isfinite(seconds) ? seconds : 0.0;
}

// Stops access on every way out, but only when starting it succeeded.
class ScopedAccess {
public:
    explicit ScopedAccess(QString path)
        : m_path(std::move(path)), m_started(files::startAccessingSecurityScopedResource(m_path))
    {
    }
    ~ScopedAccess()
    {
        if (m_started)
            files::stopAccessingSecurityScopedResource(m_path);
    }
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    QString m_path;
    bool m_started;
};

Track newTrack(const QString& title, MediaKind kind)
{
    Track track;
    track.id = makeUuid();
    track.title = storableText(title);
    track.addedAt = Timestamp::now();
    track.modifiedAt = track.addedAt;
    track.kind = kind;
    return track;
}

// What the player can play: a regular file whose first audio stream holds sound. The refusal is
// the media service's text naming the file.
media::AudioFileInfo requirePlayableAudio(const QString& path)
{
    files::refuseNonRegularFile(path);
    const media::AudioFileInfo info = media::probeAudio(path);
    if (info.frameCount <= 0)
        throw media::errors::unreadableAudio(path, media::errors::noDecodableAudioCause());
    return info;
}

Track* findTrack(QList<Track>& tracks, const QUuid& id)
{
    for (Track& track : tracks) {
        if (track.id == id)
            return &track;
    }
    return nullptr;
}

} // namespace

Library::Library(QObject* parent)
    : Library(files::applicationSupportDirectory(), parent)
{
}

Library::Library(const QString& supportDirectory, QObject* parent)
    : QObject(parent)
    , m_supportDirectory(supportDirectory)
    , m_importedAudioDir(QDir(supportDirectory).filePath(QStringLiteral("ImportedAudio")))
    , m_lockPath(QDir(supportDirectory).filePath(QStringLiteral("library.lock")))
    , m_storeFile(QDir(supportDirectory).filePath(QStringLiteral("library.json")))
    , m_tombstoneFile(QDir(supportDirectory).filePath(QStringLiteral("library-tombstones.json")))
{
    files::createDirectory(supportDirectory);
    files::createDirectory(m_importedAudioDir);
    load();
}

Library::~Library() = default;

void Library::load()
{
    removeLeftoversUnderLock(m_lockPath, {&m_storeFile, &m_tombstoneFile});
    refresh();
}

void Library::refresh()
{
    if (auto tracks = m_storeFile.loadIfChanged<Track>(decodeTracks, keepFirstOfEachId<Track>)) {
        m_state.tracks = std::move(*tracks);
        m_tombstoneFile.forget();
    }
    const auto dropLiveIds = [this](QSet<QUuid>& ids) { return removeLiveIds(ids, m_state.tracks); };
    if (auto ids = m_tombstoneFile.loadIdsIfChanged(dropLiveIds))
        m_state.deletedTrackIDs = std::move(*ids);
}

void Library::update(const std::function<Save(State&)>& change)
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
    // live track is dropped on the next read), rather than happened with no tombstone for sync.
    m_tombstoneFile.writeIds(next.deletedTrackIDs);
    if (save == Save::both)
        m_storeFile.writeBytes(encodeTracks(next.tracks));
    m_state.deletedTrackIDs = std::move(next.deletedTrackIDs);
    if (save == Save::both)
        m_state.tracks = std::move(next.tracks);
}

void Library::notifyChanges(const State& before)
{
    if (m_state.tracks != before.tracks)
        emit tracksChanged();
    if (m_state.deletedTrackIDs != before.deletedTrackIDs)
        emit deletedTrackIDsChanged();
}

void Library::reloadIfChanged()
{
    const State before = m_state;
    load();
    notifyChanges(before);
}

void Library::watchFiles()
{
    if (m_watcher)
        return;
    m_watcher = new FolderWatcher(m_supportDirectory, this);
    connect(m_watcher, &FolderWatcher::changed, this, &Library::reloadIfChanged);
}

std::optional<Track> Library::track(const QUuid& id) const
{
    for (const Track& track : m_state.tracks) {
        if (track.id == id)
            return track;
    }
    return std::nullopt;
}

void Library::setTracks(QList<Track> tracks)
{
    update([&tracks](State& state) {
        state.tracks = std::move(tracks);
        return Save::both;
    });
}

void Library::setDeletedTrackIDs(QSet<QUuid> ids)
{
    update([&ids](State& state) {
        state.deletedTrackIDs = std::move(ids);
        return Save::tombstones;
    });
}

void Library::modify(const std::function<void(State&)>& change)
{
    update([&change](State& state) {
        change(state);
        return Save::both;
    });
}

QByteArray Library::encodeTracks(const QList<Track>& tracks)
{
    // Shared copies, not pointers: an insertion may move the cache's records.
    QList<QByteArray> records;
    records.reserve(tracks.size());
    qsizetype size = 2 + tracks.size();
    for (const Track& track : tracks) {
        auto cached = m_encodedTracks.find(track.id);
        if (cached == m_encodedTracks.end() || cached->first != track)
            cached = m_encodedTracks.insert(track.id, {track, json::encode(encodeTrack(track))});
        records.append(cached->second);
        size += cached->second.size();
    }
    // Records of tracks that are gone are forgotten, so the cache never outgrows the library.
    if (m_encodedTracks.size() > tracks.size()) {
        QSet<QUuid> ids;
        ids.reserve(tracks.size());
        for (const Track& track : tracks)
            ids.insert(track.id);
        m_encodedTracks.removeIf([&ids](const auto& entry) { return !ids.contains(entry.key()); });
    }
    QByteArray bytes;
    bytes.reserve(size);
    bytes.append('[');
    for (const QByteArray& record : std::as_const(records)) {
        if (bytes.size() > 1)
            bytes.append(',');
        bytes.append(record);
    }
    bytes.append(']');
    return bytes;
}

void Library::save()
{
    update([](State&) { return Save::both; });
}

void Library::saveTombstones()
{
    update([](State&) { return Save::tombstones; });
}

void Library::append(Track track)
{
    update([&track](State& state) {
        state.tracks.append(std::move(track));
        return Save::both;
    });
}

Track readImportedFile(const QString& path, MediaKind kind)
{
    const ScopedAccess access(path);
    QByteArray bookmark = files::createBookmark(path);
    const double audioDuration = requirePlayableAudio(path).durationSeconds();
    const double duration = kind == MediaKind::video ? media::containerDuration(path).value_or(audioDuration) : audioDuration;

    const std::optional<media::AudioTags> tags = media::readAudioTags(path);
    Track track = newTrack(tags && tags->title ? *tags->title : files::lastComponentWithoutExtension(path), kind);
    if (tags)
        track.artist = storableText(tags->artist);
    track.bookmarkData = std::move(bookmark);
    track.duration = finiteOrZero(duration);
    track.fileExtension = files::pathExtension(path);
    return track;
}

void Library::importAudio(const QString& path)
{
    append(readImportedFile(path, MediaKind::audio));
}

void Library::importVideo(const QString& path)
{
    append(readImportedFile(path, MediaKind::video));
}

void Library::addImported(Track track)
{
    append(std::move(track));
}

void Library::addAudio(const QString& temporaryPath, const QString& title, const std::optional<QString>& artist)
{
    const QString extension = files::pathExtension(temporaryPath);
    QString name = uuidText(makeUuid());
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    const QString destination = QDir(m_importedAudioDir).filePath(name);
    // The source may be the user's own file (karvel-cli library add): it leaves its place only
    // once its copy is a track, and a copy that did not become one is not left behind.
    const media::AudioFileInfo info = requirePlayableAudio(temporaryPath);
    files::copyFile(temporaryPath, destination);
    auto removeCopy = qScopeGuard([&destination] { files::removeFile(destination); });
    Track track = newTrack(title, MediaKind::audio);
    track.artist = storableText(artist);
    track.bookmarkData = files::createBookmark(destination);
    track.duration = finiteOrZero(info.durationSeconds());
    track.fileExtension = extension;
    append(std::move(track));
    removeCopy.dismiss();
    files::removeFile(temporaryPath);
}

void Library::storeDownloadedAudio(const QString& downloadedPath, const QUuid& trackID)
{
    update([&](State& state) {
        Track* track = findTrack(state.tracks, trackID);
        if (!track)
            return Save::nothing;
        QString extension = track->fileExtension.value_or(files::pathExtension(downloadedPath));
        if (extension.isEmpty())
            extension = QStringLiteral("m4a");
        const QString destination = QDir(m_importedAudioDir).filePath(uuidText(trackID) + QLatin1Char('.') + extension);

        if (files::fileExists(destination) && !files::removeFile(destination))
            throw Error(QStringLiteral("「%1」を置き換えられませんでした。").arg(files::fileName(destination)));
        files::copyFile(downloadedPath, destination);
        track->bookmarkData = files::createBookmark(destination);
        return Save::both;
    });
}

void Library::updateInfo(const QUuid& id, const QString& title, const std::optional<QString>& artist)
{
    update([&](State& state) {
        Track* track = findTrack(state.tracks, id);
        if (!track)
            return Save::nothing;
        track->title = storableText(title);
        track->artist = artist && !artist->isEmpty() ? storableText(artist) : std::nullopt;
        track->modifiedAt = Timestamp::now();
        return Save::both;
    });
}

void Library::updateLyrics(const QUuid& id, const std::optional<QString>& lyricsLRC)
{
    update([&](State& state) {
        Track* track = findTrack(state.tracks, id);
        if (!track)
            return Save::nothing;
        track->lyricsLRC = storableText(lyricsLRC);
        track->modifiedAt = Timestamp::now();
        return Save::both;
    });
}

std::optional<QString> Library::ownedAudioPath(const Track& track) const
{
    const std::optional<QString> path = existingMediaFile(track);
    if (!path || !path->startsWith(QDir(m_importedAudioDir).absolutePath() + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

void Library::deleteTrack(const QUuid& id)
{
    std::optional<Track> deleted;
    update([&](State& state) {
        if (Track* track = findTrack(state.tracks, id))
            deleted = *track;
        state.tracks.removeIf([&id](const Track& track) { return track.id == id; });
        state.deletedTrackIDs.insert(id);
        return Save::both;
    });
    if (deleted)
        removeOwnedAudio(*deleted);
}

void Library::removeOwnedAudio(const Track& deleted)
{
    const std::optional<QString> path = ownedAudioPath(deleted);
    if (!path)
        return;
    for (const Track& track : m_state.tracks) {
        if (track.bookmarkData && ownedAudioPath(track) == path)
            return;
    }
    // The track is gone either way; a file that cannot be removed only takes room.
    files::removeFile(*path);
}

} // namespace karvel
