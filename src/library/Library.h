#pragma once

#include "library/StoreFile.h"
#include "library/Track.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

namespace karvel {

// What an import needs from the user's file, which stays where it is: a bookmark, the title
// from its name, the duration from probing it. The slow half of an import, safe on any thread;
// throws karvel::Error naming the file.
Track readImportedFile(const QString& path, MediaKind kind);

// The one store of tracks. Every change is written through to library.json and
// library-tombstones.json at once; all operations run on the main thread.
class Library : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY tracksChanged)

public:
    explicit Library(QObject* parent = nullptr);
    explicit Library(const QString& supportDirectory, QObject* parent = nullptr);

    const QList<Track>& tracks() const { return m_tracks; }
    int count() const { return int(m_tracks.size()); }
    std::optional<Track> track(const QUuid& id) const;
    // Replaces the whole array (the sync merge does this, then calls save).
    void setTracks(QList<Track> tracks);

    const QSet<QUuid>& deletedTrackIDs() const { return m_deletedTrackIDs; }
    void setDeletedTrackIDs(QSet<QUuid> ids);

    QString storeURL() const { return m_storeFile.path(); }
    QString tombstoneURL() const { return m_tombstoneFile.path(); }
    QString importedAudioDir() const { return m_importedAudioDir; }

    void save();
    void saveTombstones();

    // Imports throw karvel::Error and add nothing when they fail.
    void importAudio(const QString& path);
    void importVideo(const QString& path);
    // The second half of an import whose file was read by readImportedFile.
    void addImported(Track track);
    void addAudio(const QString& temporaryPath, const QString& title, const std::optional<QString>& artist);
    void storeDownloadedAudio(const QString& downloadedPath, const QUuid& trackID);

    void updateInfo(const QUuid& id, const QString& title, const std::optional<QString>& artist);
    void updateLyrics(const QUuid& id, const std::optional<QString>& lyricsLRC);
    void deleteTrack(const QUuid& id);

signals:
    void tracksChanged();
    void deletedTrackIDsChanged();

private:
    Track* findTrack(const QUuid& id);
    void append(Track track);

    // Every edit rewrites the whole file; re-encoding only the records that changed keeps a
    // save of a large library cheap.
    QByteArray encodeTracks();

    QString m_importedAudioDir;
    QHash<QUuid, std::pair<Track, QByteArray>> m_encodedTracks;
    StoreFile m_storeFile;
    StoreFile m_tombstoneFile;
    QList<Track> m_tracks;
    QSet<QUuid> m_deletedTrackIDs;
};

} // namespace karvel
