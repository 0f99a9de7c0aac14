#pragma once

#include "library/Track.h"
#include "store/RecordStore.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace karvel {

// What an import needs from the user's file, which stays where it is: a bookmark, the title
// and artist from its tags (the title from its name when it has none), the duration from
// probing it (a video's from its container). The slow half of an import, safe on any thread;
// throws karvel::Error naming the file for what cannot be played: anything but a regular file,
// and a file (a video too) whose first audio stream holds no sound.
Track readImportedFile(const QString& path, MediaKind kind);

// library.json and library-tombstones.json.
RecordFormat<Track> trackRecordFormat();

// The one store of tracks, kept in library.json and library-tombstones.json by a RecordStore
// (which says how changes meet other processes' and write faults); main thread only.
class Library : public QObject {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY tracksChanged)

public:
    struct State {
        QList<Track> tracks;
        QSet<QUuid> deletedTrackIDs;
    };

    explicit Library(QObject* parent = nullptr);
    explicit Library(const QString& supportDirectory, QObject* parent = nullptr);
    ~Library() override;

    const QList<Track>& tracks() const { return m_store.records(); }
    int count() const { return int(m_store.records().size()); }
    std::optional<Track> track(const QUuid& id) const;
    // Replaces the whole array and saves.
    void setTracks(QList<Track> tracks);

    const QSet<QUuid>& deletedTrackIDs() const { return m_store.deletedIDs(); }
    // Replaces the whole set and saves the tombstones.
    void setDeletedTrackIDs(QSet<QUuid> ids);

    // Runs `change` on the state the files hold now, under the store's lock, and saves
    // both files: how the sync merge folds its results in without losing what another
    // process wrote meanwhile. `change` must not call the store.
    void modify(const std::function<void(State&)>& change);

    // The records themselves, for what treats every kind alike (the sync road).
    RecordStore<Track>& recordStore() { return m_store; }

    QString storeURL() const { return m_store.files().records().path(); }
    QString tombstoneURL() const { return m_store.files().tombstones().path(); }
    QString importedAudioDir() const { return m_importedAudioDir; }
    // The file the track plays when KARVEL wrote it into ImportedAudio itself; nullopt for
    // the user's own files, which the library never touches, and for a missing file.
    std::optional<QString> ownedAudioPath(const Track& track) const;

    void save();
    void saveTombstones();

    // Imports throw karvel::Error and add nothing when they fail.
    void importAudio(const QString& path);
    void importVideo(const QString& path);
    // The second half of an import whose file was read by readImportedFile.
    void addImported(Track track);
    // Moves a file holding sound into ImportedAudio as a new track. The file is probed first;
    // on any failure it stays where it was and no copy is left in ImportedAudio.
    void addAudio(const QString& temporaryPath, const QString& title, const std::optional<QString>& artist);
    void storeDownloadedAudio(const QString& downloadedPath, const QUuid& trackID);

    void updateInfo(const QUuid& id, const QString& title, const std::optional<QString>& artist);
    void updateLyrics(const QUuid& id, const std::optional<QString>& lyricsLRC);
    // Keeps what the song's analysis found; nothing for a track that is gone.
    void updateAnalysis(const QUuid& id, const TrackAnalysis& analysis);
    // The bars the learner counts in; the analysis follows it when next run.
    void updateMeter(const QUuid& id, TrackMeter meter);
    // Keeps the fingerprint made of the track's file. No edit of the song: its modification time
    // stays, and the fingerprint travels with the song's next change.
    void setFingerprint(const QUuid& id, const QString& fingerprint);
    // Also removes the track's audio from ImportedAudio when no other track plays it, and tells
    // trackDeleted.
    void deleteTrack(const QUuid& id);

    // Reads the files again when another process has replaced them, and notifies.
    void reloadIfChanged();
    // From now on reloads by itself shortly after another process writes the files.
    void watchFiles();

signals:
    void tracksChanged();
    void deletedTrackIDsChanged();
    // A song came in by an import on this machine (not with a sync), once it is saved.
    void trackImported(const QUuid& trackID);
    // The learner deleted this track here (not a deletion that came with a sync).
    void trackDeleted(const karvel::Track& track);

private:
    using Records = RecordStore<Track>;

    void append(Track track);
    void removeOwnedAudio(const Track& deleted);

    QString m_importedAudioDir;
    Records m_store;
};

} // namespace karvel
