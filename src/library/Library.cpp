/*
 * Keeps the track list through a RecordStore and turns files into tracks. Imports read the user's
 * file where it lies (bookmark, tags, probed duration) through readImportedFile and then append
 * the track. addAudio and storeDownloadedAudio instead copy a file into the ImportedAudio folder
 * and bookmark the copy. Each edit runs as a lambda under m_store.update that looks the track up
 * by id and returns whether to save, so an id that is gone changes nothing. The store's change
 * callback, set in the constructor, becomes tracksChanged and deletedTrackIDsChanged.
 */
#include "library/Library.h"

#include "shared/FileServices.h"
#include "media/AudioTags.h"
#include "media/MediaErrors.h"
#include "media/MediaServices.h"
#include "shared/Error.h"
#include "shared/StoredText.h"
#include "shared/Uuid.h"

#include <QDir>
#include <QScopeGuard>

#include <cmath>

namespace karvel {

namespace {

// A NaN or infinite duration from probing becomes 0, so the stored number is always finite.
double finiteOrZero(double seconds)
{
    return std::isfinite(seconds) ? seconds : 0.0;
}

// Stops access on every way out, but only when starting it succeeded.
class ScopedAccess {
public:
    // m_path is declared before m_started, so it is initialised first and the start call sees the
    // moved-in path.
    explicit ScopedAccess(QString path)
        : m_path(std::move(path)), m_started(files::startAccessingSecurityScopedResource(m_path))
    {
    }
    ~ScopedAccess()
    {
        if (m_started)
            files::stopAccessingSecurityScopedResource(m_path);
    }
    // Copying is forbidden so that one successful start is matched by exactly one stop.
    ScopedAccess(const ScopedAccess&) = delete;
    ScopedAccess& operator=(const ScopedAccess&) = delete;

private:
    QString m_path;
    bool m_started;
};

// addedAt and modifiedAt share one timestamp, so a new track reads as never edited.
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
    // A probe that opens the file but counts zero frames is treated as having no sound.
    if (info.frameCount <= 0)
        throw media::errors::unreadableAudio(path, media::errors::noDecodableAudioCause());
    return info;
}

} // namespace

RecordFormat<Track> trackRecordFormat()
{
    return {QStringLiteral("library"), encodeTrack, decodeTracks};
}

Library::Library(QObject* parent)
    : Library(files::applicationSupportDirectory(), parent)
{
}

// The store reports which of its two files changed, and each flag raises its own signal.
Library::Library(const QString& supportDirectory, QObject* parent)
    : QObject(parent)
    , m_importedAudioDir(QDir(supportDirectory).filePath(QStringLiteral("ImportedAudio")))
    , m_store(supportDirectory, trackRecordFormat(),
              [this](bool tracks, bool tombstones) {
                  if (tracks)
                      emit tracksChanged();
                  if (tombstones)
                      emit deletedTrackIDsChanged();
              })
{
    // The folder is created up front so that addAudio and storeDownloadedAudio can copy into it.
    files::createDirectory(m_importedAudioDir);
}

Library::~Library() = default;

void Library::reloadIfChanged()
{
    m_store.reloadIfChanged();
}

void Library::watchFiles()
{
    m_store.watchFiles();
}

std::optional<Track> Library::track(const QUuid& id) const
{
    return m_store.find(id);
}

void Library::setTracks(QList<Track> tracks)
{
    m_store.replaceRecords(std::move(tracks));
}

void Library::setDeletedTrackIDs(QSet<QUuid> ids)
{
    m_store.replaceDeletedIDs(std::move(ids));
}

void Library::modify(const std::function<void(State&)>& change)
{
    // The two member pointers tell the store which State field holds the records and which holds
    // the tombstones.
    m_store.modify(change, &State::tracks, &State::deletedTrackIDs);
}

void Library::save()
{
    m_store.save();
}

void Library::saveTombstones()
{
    m_store.saveTombstones();
}

void Library::append(Track track)
{
    // The id is taken before the track is moved into the lambda. trackImported is emitted only
    // after update returns, so a throwing update emits nothing.
    const QUuid id = track.id;
    m_store.update([&track](Records::Set& state) {
        state.records.append(std::move(track));
        return Records::Save::both;
    });
    emit trackImported(id);
}

Track readImportedFile(const QString& path, MediaKind kind)
{
    // Access is held across the bookmark, the probe and the tag read, and it is released on return
    // or on a throw.
    const ScopedAccess access(path);
    QByteArray bookmark = files::createBookmark(path);
    // A file without sound throws here, before any track is built, so nothing is appended.
    const double audioDuration = requirePlayableAudio(path).durationSeconds();
    // For a video the container's duration wins and the audio stream's duration is the fallback.
    // For example, a 95 s container with 94.8 s of audio gives 95.
    const double duration = kind == MediaKind::video ? media::containerDuration(path).value_or(audioDuration) : audioDuration;

    const std::optional<media::AudioTags> tags = media::readAudioTags(path);
    // The tag title wins; without tags or a tag title, the file name minus its extension is used,
    // so "/Music/song.mp3" gives "song". The artist comes only from tags.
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
    // The copy gets a fresh UUID name that keeps the source's extension, so "clip.m4a" becomes
    // "<uuid>.m4a". Without an extension the name is the bare UUID.
    const QString extension = files::pathExtension(temporaryPath);
    QString name = uuidText(makeUuid());
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    const QString destination = QDir(m_importedAudioDir).filePath(name);
    // The source may be the user's own file (karvel-cli library add): it leaves its place only
    // once its copy is a track, and a copy that did not become one is not left behind.
    const media::AudioFileInfo info = requirePlayableAudio(temporaryPath);
    files::copyFile(temporaryPath, destination);
    // The guard deletes the copy if bookmarking or appending throws. It is dismissed only after
    // append succeeds, and only then is the source removed.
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
    m_store.update([&](Records::Set& state) {
        Track* track = recordWithId(state.records, trackID);
        if (!track)
            return Records::Save::nothing;
        // The track's recorded extension wins over the download's, and with neither, m4a is used.
        // The file is named after the track id, so a repeated download lands on the same path.
        QString extension = track->fileExtension.value_or(files::pathExtension(downloadedPath));
        if (extension.isEmpty())
            extension = QStringLiteral("m4a");
        const QString destination = QDir(m_importedAudioDir).filePath(uuidText(trackID) + QLatin1Char('.') + extension);

        // When the old file cannot be removed, the update throws before copying, and the track
        // keeps its previous bookmark.
        if (files::fileExists(destination) && !files::removeFile(destination))
            throw Error(QStringLiteral("「%1」を置き換えられませんでした。").arg(files::fileName(destination)));
        files::copyFile(downloadedPath, destination);
        track->bookmarkData = files::createBookmark(destination);
        return Records::Save::both;
    });
}

void Library::updateInfo(const QUuid& id, const QString& title, const std::optional<QString>& artist)
{
    m_store.update([&](Records::Set& state) {
        Track* track = recordWithId(state.records, id);
        if (!track)
            return Records::Save::nothing;
        track->title = storableText(title);
        // An empty artist is stored as absent, not as an empty string.
        track->artist = artist && !artist->isEmpty() ? storableText(artist) : std::nullopt;
        track->modifiedAt = Timestamp::now();
        return Records::Save::both;
    });
}

void Library::updateLyrics(const QUuid& id, const std::optional<QString>& lyricsLRC)
{
    m_store.update([&](Records::Set& state) {
        Track* track = recordWithId(state.records, id);
        if (!track)
            return Records::Save::nothing;
        track->lyricsLRC = storableText(lyricsLRC);
        track->modifiedAt = Timestamp::now();
        return Records::Save::both;
    });
}

void Library::updateAnalysis(const QUuid& id, const TrackAnalysis& analysis)
{
    m_store.update([&](Records::Set& state) {
        Track* track = recordWithId(state.records, id);
        // The comparison uses the stored form, so a result that equals the kept one after
        // storedForm neither bumps modifiedAt nor saves.
        const TrackAnalysis stored = storedForm(analysis);
        if (!track || track->analysis == stored)
            return Records::Save::nothing;
        track->analysis = stored;
        track->modifiedAt = Timestamp::now();
        return Records::Save::both;
    });
}

void Library::updateMeter(const QUuid& id, TrackMeter meter)
{
    m_store.update([&](Records::Set& state) {
        Track* track = recordWithId(state.records, id);
        // An absent meter counts as four-four, so setting four-four on a track without a meter
        // saves nothing.
        if (!track || track->meter.value_or(TrackMeter::fourFour) == meter)
            return Records::Save::nothing;
        track->meter = meter;
        track->modifiedAt = Timestamp::now();
        return Records::Save::both;
    });
}

void Library::setFingerprint(const QUuid& id, const QString& fingerprint)
{
    m_store.update([&](Records::Set& state) {
        Track* track = recordWithId(state.records, id);
        if (!track || track->fingerprint == fingerprint)
            return Records::Save::nothing;
        track->fingerprint = fingerprint;
        return Records::Save::both;
    });
}

std::optional<QString> Library::ownedAudioPath(const Track& track) const
{
    const std::optional<QString> path = existingMediaFile(track);
    // Only a path strictly inside ImportedAudio counts. The added slash keeps a sibling such as
    // "ImportedAudio2/x" from matching.
    if (!path || !path->startsWith(QDir(m_importedAudioDir).absolutePath() + QLatin1Char('/')))
        return std::nullopt;
    return path;
}

void Library::deleteTrack(const QUuid& id)
{
    std::optional<Track> deleted;
    // The track is copied out before removeIf so it can be used after the update. The id is
    // tombstoned and both files are saved even when no track had that id.
    m_store.update([&](Records::Set& state) {
        if (Track* track = recordWithId(state.records, id))
            deleted = *track;
        state.records.removeIf([&id](const Track& track) { return track.id == id; });
        state.deletedIDs.insert(id);
        return Records::Save::both;
    });
    // An id that was not in the list removes no file and emits no signal.
    if (!deleted)
        return;
    removeOwnedAudio(*deleted);
    emit trackDeleted(*deleted);
}

void Library::removeOwnedAudio(const Track& deleted)
{
    const std::optional<QString> path = ownedAudioPath(deleted);
    if (!path)
        return;
    // This runs after the track has left the list, so any remaining track whose owned path is the
    // same still plays the file, and the file is kept.
    for (const Track& track : tracks()) {
        if (track.bookmarkData && ownedAudioPath(track) == path)
            return;
    }
    // The track is gone either way; a file that cannot be removed only takes room.
    files::removeFile(*path);
}

} // namespace karvel
