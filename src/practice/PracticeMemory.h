#pragma once

#include "library/Track.h"
#include "practice/DrillRecords.h"
#include "practice/PracticeRecords.h"
#include "store/RecordStore.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace karvel {

// What the learner keeps of each song between sessions: named loops, markers, the player's
// settings, how loops are drilled, routines and the practice log, each kind in its own store
// beside the library (loops.json, markers.json, track-settings.json, detached-songs.json,
// drill-options.json, routines.json, practice-log.json and their tombstones); main thread only.
//
// A deleted song's practice data stays, unattached, until it is attached to a song imported
// again (reattach) or has been unattached for kDetachedDays (removeExpired). Its practice log is
// not part of it: the log keeps the song's id, since each machine writes only its own days.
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
    // Throws karvel::Error naming the id when there is no such loop.
    SavedLoop existingLoop(const QUuid& loopID) const;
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

    // The loop's drill options (the song's current A–B without loopID), or the defaults.
    DrillOptions drillOptions(const QUuid& trackID, const std::optional<QUuid>& loopID) const;
    // Checked; for a loop, the loop must be there and its song is taken. The id and the time are
    // filled in.
    void setDrillOptions(DrillOptions options);

    // In the order they were made; steps whose loop is gone are left out.
    QList<Routine> routines(const QUuid& trackID) const;
    // Saves a new routine (null id) or replaces the one of that id; every step's loop must be a
    // loop of the song. Returns what was saved.
    Routine saveRoutine(Routine routine);
    void deleteRoutine(const QUuid& routineID);

    // This machine's id in the log, made once and kept in device-id beside the stores.
    QUuid deviceID() const;
    // Adds to this machine's record of the song's day: seconds, and each loop's passes and
    // fastest pass.
    void logPractice(const QUuid& trackID, const QDate& date, double seconds, const QList<LoopPractice>& loops = {});
    // One pass of the loop (none: the current A–B) at that speed.
    void logPass(const QUuid& trackID, const QDate& date, const std::optional<QUuid>& loopID, double speedPercent);

    // A day of a song summed over every machine.
    struct PracticeTotal {
        QDate date;
        double seconds = 0;
        QList<LoopPractice> loops;

        bool operator==(const PracticeTotal&) const = default;
    };
    // The days with practice among the `days` days up to `lastDay`, oldest first.
    QList<PracticeTotal> practiceDays(const QUuid& trackID, const QDate& lastDay, int days) const;
    struct SpeedOnDay {
        QDate date;
        double bestSpeedPercent = 0;

        bool operator==(const SpeedOnDay&) const = default;
    };
    // The loop's fastest pass of each day it was played, oldest first.
    QList<SpeedOnDay> loopSpeeds(const QUuid& trackID, const std::optional<QUuid>& loopID, const QDate& lastDay,
                                 int days) const;

    const QList<DetachedSong>& detachedSongs() const { return m_detached.records(); }
    // Keeps the deleted song's practice data unattached; nothing when it has none.
    void detachTrack(const Track& deleted);
    // Moves the practice data of a detached song to `newTrackID`, every time shifted by
    // `offsetSeconds` (what lies before the new song's start after the shift is dropped). The
    // new song's own settings, when it has any, are kept.
    Reattached reattach(const QUuid& detachedTrackID, const QUuid& newTrackID, double offsetSeconds);
    // Deletes what has been unattached for kDetachedDays at `now`; returns how many songs' data.
    int removeExpired(Timestamp now);

    // The records themselves, for what treats every kind alike (the sync road).
    RecordStore<SavedLoop>& loopStore() { return m_loops; }
    RecordStore<Marker>& markerStore() { return m_markers; }
    RecordStore<TrackSettings>& trackSettingsStore() { return m_settings; }
    RecordStore<DetachedSong>& detachedSongStore() { return m_detached; }
    RecordStore<DrillOptions>& drillOptionsStore() { return m_drills; }
    RecordStore<Routine>& routineStore() { return m_routines; }
    RecordStore<PracticeDay>& practiceLogStore() { return m_log; }
    const RecordStore<SavedLoop>& loopStore() const { return m_loops; }
    const RecordStore<Marker>& markerStore() const { return m_markers; }
    const RecordStore<TrackSettings>& trackSettingsStore() const { return m_settings; }
    const RecordStore<DrillOptions>& drillOptionsStore() const { return m_drills; }
    const RecordStore<Routine>& routineStore() const { return m_routines; }
    const RecordStore<PracticeDay>& practiceLogStore() const { return m_log; }

    // Reads the files again when another process has replaced them, and notifies.
    void reloadIfChanged();
    // From now on reloads by itself shortly after another process writes the files.
    void watchFiles();

signals:
    void loopsChanged();
    void markersChanged();
    void trackSettingsChanged();
    void detachedSongsChanged();
    void drillOptionsChanged();
    void routinesChanged();
    void practiceLogChanged();
    // While the stores are still whole: a screen that outlives the memory writes what it holds
    // and lets go of it.
    void closing();

private:
    RecordStore<SavedLoop> m_loops;
    RecordStore<Marker> m_markers;
    RecordStore<TrackSettings> m_settings;
    RecordStore<DetachedSong> m_detached;
    RecordStore<DrillOptions> m_drills;
    RecordStore<Routine> m_routines;
    RecordStore<PracticeDay> m_log;
    QString m_supportDirectory;
    mutable std::optional<QUuid> m_deviceID;
};

} // namespace karvel
