#pragma once

#include "library/Track.h"
#include "practice/PracticeRecords.h"
#include "store/RecordStore.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace karvel {

// What the learner keeps of each song between sessions: named loops, markers and the player's
// settings, each kind in its own store beside the library (loops.json, markers.json,
// track-settings.json, detached-songs.json and their tombstones); main thread only.
//
// A deleted song's practice data stays, unattached, until it is attached to a song imported
// again (reattach) or has been unattached for kDetachedDays (removeExpired).
//
// Changes throw karvel::Error for a value the player would not accept or an id that is not
// there, and for a file that cannot be written (naming it).
class PracticeMemory : public QObject {
    Q_OBJECT

public:
    static constexpr int kDetachedDays = 90;

    struct Reattached {
        int loops = 0;
        int markers = 0;

        bool operator==(const Reattached&) const = default;
    };

    explicit PracticeMemory(QObject* parent = nullptr);
    explicit PracticeMemory(const QString& supportDirectory, QObject* parent = nullptr);
    ~PracticeMemory() override;

    // In the order they were made.
    QList<SavedLoop> loops(const QUuid& trackID) const;
    std::optional<SavedLoop> loop(const QUuid& loopID) const { return m_loops.find(loopID); }
    // Times in seconds, 0 ≤ start < end ≤ songDuration (unchecked above when songDuration ≤ 0).
    // Without a name it is called "ループ N", N the smallest number no loop of the song has.
    SavedLoop addLoop(const QUuid& trackID, double start, double end, double songDuration, const QString& name = {});
    void renameLoop(const QUuid& loopID, const QString& name);
    void editLoop(const QUuid& loopID, double start, double end, double songDuration);
    void deleteLoop(const QUuid& loopID);

    // In the order of their times.
    QList<Marker> markers(const QUuid& trackID) const;
    std::optional<Marker> marker(const QUuid& markerID) const { return m_markers.find(markerID); }
    Marker addMarker(const QUuid& trackID, double time, double songDuration, const QString& name = {});
    void renameMarker(const QUuid& markerID, const QString& name);
    void deleteMarker(const QUuid& markerID);

    std::optional<TrackSettings> trackSettings(const QUuid& trackID) const;
    // The song's remembered settings, or the player's defaults when there are none.
    TrackSettings trackSettingsOrDefaults(const QUuid& trackID) const;
    // Checked as the player checks them; the song's id and the time are filled in.
    void setTrackSettings(TrackSettings settings);

    const QList<DetachedSong>& detachedSongs() const { return m_detached.records(); }
    // Keeps the deleted song's practice data unattached; nothing when it has none.
    void detachTrack(const Track& deleted);
    // Moves the practice data of a detached song to `newTrackID`, every time shifted by
    // `offsetSeconds` (what lies before the new song's start after the shift is dropped). The
    // new song's own settings, when it has any, are kept.
    Reattached reattach(const QUuid& detachedTrackID, const QUuid& newTrackID, double offsetSeconds);
    // Deletes what has been unattached for kDetachedDays at `now`; returns how many songs' data.
    int removeExpired(Timestamp now);

    RecordStore<SavedLoop>& loopStore() { return m_loops; }
    RecordStore<Marker>& markerStore() { return m_markers; }
    RecordStore<TrackSettings>& trackSettingsStore() { return m_settings; }
    RecordStore<DetachedSong>& detachedSongStore() { return m_detached; }

    // Reads the files again when another process has replaced them, and notifies.
    void reloadIfChanged();
    // From now on reloads by itself shortly after another process writes the files.
    void watchFiles();

signals:
    void loopsChanged();
    void markersChanged();
    void trackSettingsChanged();
    void detachedSongsChanged();

private:
    RecordStore<SavedLoop> m_loops;
    RecordStore<Marker> m_markers;
    RecordStore<TrackSettings> m_settings;
    RecordStore<DetachedSong> m_detached;
};

} // namespace karvel
