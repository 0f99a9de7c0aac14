#include "library/Library.h"

#include "library/FileServices.h"
#include "media/MediaServices.h"
#include "shared/Uuid.h"

#include <QDir>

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
    track.title = title;
    track.addedAt = Timestamp::now();
    track.modifiedAt = track.addedAt;
    track.kind = kind;
    return track;
}

} // namespace

Library::Library(QObject* parent)
    : Library(files::applicationSupportDirectory(), parent)
{
}

Library::Library(const QString& supportDirectory, QObject* parent)
    : QObject(parent)
    , m_importedAudioDir(QDir(supportDirectory).filePath(QStringLiteral("ImportedAudio")))
    , m_storeFile(QDir(supportDirectory).filePath(QStringLiteral("library.json")))
    , m_tombstoneFile(QDir(supportDirectory).filePath(QStringLiteral("library-tombstones.json")))
{
    files::createDirectory(supportDirectory);
    files::createDirectory(m_importedAudioDir);
    m_tracks = m_storeFile.load<Track>(decodeTrack);
    m_deletedTrackIDs = m_tombstoneFile.loadUuidSet();
}

std::optional<Track> Library::track(const QUuid& id) const
{
    for (const Track& track : m_tracks) {
        if (track.id == id)
            return track;
    }
    return std::nullopt;
}

Track* Library::findTrack(const QUuid& id)
{
    for (Track& track : m_tracks) {
        if (track.id == id)
            return &track;
    }
    return nullptr;
}

void Library::setTracks(QList<Track> tracks)
{
    m_tracks = std::move(tracks);
    emit tracksChanged();
}

void Library::setDeletedTrackIDs(QSet<QUuid> ids)
{
    m_deletedTrackIDs = std::move(ids);
    emit deletedTrackIDsChanged();
}

QByteArray Library::encodeTracks()
{
    QHash<QUuid, std::pair<Track, QByteArray>> encoded;
    encoded.reserve(m_tracks.size());
    QByteArray bytes("[");
    for (const Track& track : m_tracks) {
        const auto cached = m_encodedTracks.constFind(track.id);
        QByteArray record = cached != m_encodedTracks.cend() && cached->first == track ? cached->second : json::encode(encodeTrack(track));
        if (bytes.size() > 1)
            bytes.append(',');
        bytes.append(record);
        encoded.insert(track.id, {track, std::move(record)});
    }
    bytes.append(']');
    m_encodedTracks = std::move(encoded);
    return bytes;
}

void Library::save()
{
    m_storeFile.writeBytes(encodeTracks());
    saveTombstones();
}

void Library::saveTombstones()
{
    m_tombstoneFile.writeUuidSet(m_deletedTrackIDs);
}

void Library::append(Track track)
{
    m_tracks.append(std::move(track));
    emit tracksChanged();
    save();
}

Track readImportedFile(const QString& path, MediaKind kind)
{
    const ScopedAccess access(path);
    QByteArray bookmark = files::createBookmark(path);
    const double duration = kind == MediaKind::video ? media::containerDuration(path).value_or(0.0)
                                                     : media::probeAudio(path).durationSeconds();

    Track track = newTrack(files::lastComponentWithoutExtension(path), kind);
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

    files::copyFile(temporaryPath, destination);
    files::removeFile(temporaryPath);
    QByteArray bookmark = files::createBookmark(destination);
    const media::AudioFileInfo info = media::probeAudio(destination);

    Track track = newTrack(title, MediaKind::audio);
    track.artist = artist;
    track.bookmarkData = std::move(bookmark);
    track.duration = finiteOrZero(info.durationSeconds());
    track.fileExtension = extension;
    append(std::move(track));
}

void Library::storeDownloadedAudio(const QString& downloadedPath, const QUuid& trackID)
{
    Track* track = findTrack(trackID);
    if (!track)
        return;
    QString extension = track->fileExtension.value_or(files::pathExtension(downloadedPath));
    if (extension.isEmpty())
        extension = QStringLiteral("m4a");
    const QString destination = QDir(m_importedAudioDir).filePath(uuidText(trackID) + QLatin1Char('.') + extension);

    if (files::fileExists(destination) && !files::removeFile(destination))
        throw Error(QStringLiteral("「%1」を置き換えられませんでした。").arg(files::fileName(destination)));
    files::copyFile(downloadedPath, destination);
    track->bookmarkData = files::createBookmark(destination);
    emit tracksChanged();
    save();
}

void Library::updateInfo(const QUuid& id, const QString& title, const std::optional<QString>& artist)
{
    Track* track = findTrack(id);
    if (!track)
        return;
    track->title = title;
    track->artist = artist && !artist->isEmpty() ? artist : std::nullopt;
    track->modifiedAt = Timestamp::now();
    emit tracksChanged();
    save();
}

void Library::updateLyrics(const QUuid& id, const std::optional<QString>& lyricsLRC)
{
    Track* track = findTrack(id);
    if (!track)
        return;
    track->lyricsLRC = lyricsLRC;
    track->modifiedAt = Timestamp::now();
    emit tracksChanged();
    save();
}

void Library::deleteTrack(const QUuid& id)
{
    const auto removed = m_tracks.removeIf([&id](const Track& track) { return track.id == id; });
    m_deletedTrackIDs.insert(id);
    if (removed > 0)
        emit tracksChanged();
    emit deletedTrackIDsChanged();
    save();
}

} // namespace karvel
