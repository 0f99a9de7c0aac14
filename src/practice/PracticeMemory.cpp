/*
 * Keeps a song's practice data (saved loops, markers, per-song settings, drill options, routines,
 * the practice log and songs detached from the library) in seven RecordStores, one per kind. Each
 * store is built with its record format and a callback that emits that kind's change signal when
 * its records change. Every change goes through update, whose lambda edits the records and
 * tombstones as they currently stand in the files and returns which files to save. An Error thrown
 * inside it, such as a missing ID, goes to the caller. Where one action touches several kinds, the
 * order of the updates decides what remains consistent if a later write fails.
 */
#include "practice/PracticeMemory.h"

#include "shared/Error.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace karvel {

namespace {

// Shortens the Save enumeration of each RecordStore, used as the result of update lambdas.
template <typename Record>
using Save = typename RecordStore<Record>::Save;

// Removes the records `doomed` picks and leaves their tombstones for sync; whether any went.
template <typename Record, typename Predicate>
bool removeRecords(RecordSet<Record>& state, Predicate doomed)
{
    bool removed = false;
    // Each removed record leaves its ID in deletedIDs, so sync can remove it on other machines
    // too.
    state.records.removeIf([&](const Record& record) {
        if (!doomed(record))
            return false;
        state.deletedIDs.insert(record.id);
        removed = true;
        return true;
    });
    return removed;
}

void requireTimeInSong(double seconds, double songDuration)
{
    // Checked in order: non-finite, negative, then past the end of the song.
    if (!std::isfinite(seconds))
        throw Error(QStringLiteral("時刻は有限の数値にしてください。"));
    if (seconds < 0)
        throw Error(QStringLiteral("時刻は 0 秒以上にしてください。"));
    // A songDuration of 0 or less puts no upper limit on the time.
    if (songDuration > 0 && seconds > songDuration)
        throw Error(QStringLiteral("時刻 %1 秒は曲の長さ（%2 秒）を超えています。").arg(seconds).arg(songDuration));
}

void requireLoopSpan(double start, double end, double songDuration)
{
    requireTimeInSong(start, songDuration);
    requireTimeInSong(end, songDuration);
    // A zero-length loop is rejected too: start 10 and end 10 throw.
    if (start >= end)
        throw Error(QStringLiteral("A点はB点より前にしてください。"));
}

[[noreturn]] void noLoop(const QUuid& id)
{
    throw Error(QStringLiteral("ID %1 のループはありません。").arg(uuidText(id)));
}

[[noreturn]] void noMarker(const QUuid& id)
{
    throw Error(QStringLiteral("ID %1 のマーカーはありません。").arg(uuidText(id)));
}

// "ループ N" with the smallest N no loop of the song is called.
QString nextLoopName(const QList<SavedLoop>& loops, const QUuid& trackID)
{
    // Only names that are exactly the prefix and a number count; loops of other songs are ignored.
    static const QRegularExpression numbered(QStringLiteral("^ループ (\\d+)$"));
    QSet<qlonglong> taken;
    for (const SavedLoop& loop : loops) {
        if (loop.trackID != trackID)
            continue;
        if (const auto match = numbered.match(loop.name); match.hasMatch())
            taken.insert(match.captured(1).toLongLong());
    }
    // With names numbered 1 and 3 taken, the loop counts up from 1 and stops at 2.
    qlonglong number = 1;
    while (taken.contains(number))
        ++number;
    return QStringLiteral("ループ %1").arg(number);
}

[[noreturn]] void noRoutine(const QUuid& id)
{
    throw Error(QStringLiteral("ID %1 のルーティンはありません。").arg(uuidText(id)));
}

// Adds `loop` to the loops of a day: passes add up, the fastest pass stays.
void addLoopPractice(QList<LoopPractice>& loops, const LoopPractice& loop)
{
    // Passes add and the fastest speed stays: 2 passes at best 90 plus 1 pass at 100 give 3 passes
    // at best 100.
    for (LoopPractice& known : loops) {
        if (known.loopID == loop.loopID) {
            known.passes += loop.passes;
            known.bestSpeedPercent = std::max(known.bestSpeedPercent, loop.bestSpeedPercent);
            return;
        }
    }
    loops.append(loop);
}

template <typename Record>
QList<Record> recordsOfTrack(const QList<Record>& records, const QUuid& trackID)
{
    // A copy of the matching records, in stored order.
    QList<Record> found;
    for (const Record& record : records) {
        if (record.trackID == trackID)
            found.append(record);
    }
    return found;
}

} // namespace

PracticeMemory::PracticeMemory(QObject* parent)
    : PracticeMemory(files::applicationSupportDirectory(), parent)
{
}

PracticeMemory::PracticeMemory(const QString& supportDirectory, QObject* parent)
    : QObject(parent)
    , m_loops(supportDirectory, loopRecordFormat(),
              [this](bool records, bool) {
                  // Only the first flag, for changed records, is used; a change to tombstones
                  // alone emits nothing.
                  if (records)
                      emit loopsChanged();
              })
    , m_markers(supportDirectory, markerRecordFormat(),
                [this](bool records, bool) {
                    if (records)
                        emit markersChanged();
                })
    , m_settings(supportDirectory, trackSettingsRecordFormat(),
                 [this](bool records, bool) {
                     if (records)
                         emit trackSettingsChanged();
                 })
    , m_detached(supportDirectory, detachedSongRecordFormat(),
                 [this](bool records, bool) {
                     if (records)
                         emit detachedSongsChanged();
                 })
    , m_drills(supportDirectory, drillOptionsRecordFormat(),
               [this](bool records, bool) {
                   if (records)
                       emit drillOptionsChanged();
               })
    , m_routines(supportDirectory, routineRecordFormat(),
                 [this](bool records, bool) {
                     if (records)
                         emit routinesChanged();
                 })
    , m_log(supportDirectory, practiceDayRecordFormat(),
            [this](bool records, bool) {
                if (records)
                    emit practiceLogChanged();
            })
    , m_supportDirectory(supportDirectory)
{
}

PracticeMemory::~PracticeMemory()
{
    // Lets holders of this object react before its stores are destroyed.
    emit closing();
}

QList<SavedLoop> PracticeMemory::loops(const QUuid& trackID) const
{
    return recordsOfTrack(m_loops.records(), trackID);
}

SavedLoop PracticeMemory::existingLoop(const QUuid& loopID) const
{
    const auto found = loop(loopID);
    if (!found)
        noLoop(loopID);
    return *found;
}

SavedLoop PracticeMemory::addLoop(const QUuid& trackID, double start, double end, double songDuration, const QString& name)
{
    // The span is checked before the store is touched, so an invalid loop never reaches update.
    requireLoopSpan(start, end, songDuration);
    SavedLoop loop;
    loop.id = makeUuid();
    loop.trackID = trackID;
    loop.name = name.trimmed();
    loop.start = start;
    loop.end = end;
    loop.createdAt = Timestamp::now();
    loop.modifiedAt = loop.createdAt;
    m_loops.update([&loop](RecordSet<SavedLoop>& state) {
        // Numbered against what the files hold now, which another window may have added to.
        if (loop.name.isEmpty())
            loop.name = nextLoopName(state.records, loop.trackID);
        state.records.append(loop);
        return Save<SavedLoop>::both;
    });
    return loop;
}

void PracticeMemory::renameLoop(const QUuid& loopID, const QString& name)
{
    m_loops.update([&](RecordSet<SavedLoop>& state) {
        SavedLoop* loop = recordWithId(state.records, loopID);
        if (!loop)
            noLoop(loopID);
        // A blank name is replaced by the next free number, as when adding a loop.
        loop->name = name.trimmed().isEmpty() ? nextLoopName(state.records, loop->trackID) : name.trimmed();
        loop->modifiedAt = Timestamp::now();
        return Save<SavedLoop>::both;
    });
}

void PracticeMemory::editLoop(const QUuid& loopID, double start, double end, double songDuration)
{
    requireLoopSpan(start, end, songDuration);
    m_loops.update([&](RecordSet<SavedLoop>& state) {
        SavedLoop* loop = recordWithId(state.records, loopID);
        if (!loop)
            noLoop(loopID);
        loop->start = start;
        loop->end = end;
        loop->modifiedAt = Timestamp::now();
        return Save<SavedLoop>::both;
    });
}

void PracticeMemory::deleteLoop(const QUuid& loopID)
{
    m_loops.update([&](RecordSet<SavedLoop>& state) {
        // No matching loop throws out of update, and the drill options and routines below are left
        // untouched.
        if (!removeRecords(state, [&](const SavedLoop& loop) { return loop.id == loopID; }))
            noLoop(loopID);
        return Save<SavedLoop>::both;
    });
    // After the loop: should these writes fail, routines() still leaves the loop out.
    m_drills.update([&](RecordSet<DrillOptions>& state) {
        const bool removed = removeRecords(state, [&](const DrillOptions& options) { return options.loopID == loopID; });
        // The drill options file is saved only when a loop's options were actually removed.
        return removed ? Save<DrillOptions>::both : Save<DrillOptions>::nothing;
    });
    m_routines.update([&](RecordSet<Routine>& state) {
        const Timestamp now = Timestamp::now();
        bool changed = false;
        for (Routine& routine : state.records) {
            // Each routine that loses a step gets a new modifiedAt, so sync carries the shorter
            // routine.
            if (routine.steps.removeIf([&](const RoutineStep& step) { return step.loopID == loopID; }) > 0) {
                routine.modifiedAt = now;
                changed = true;
            }
        }
        return changed ? Save<Routine>::both : Save<Routine>::nothing;
    });
}

QList<Marker> PracticeMemory::markers(const QUuid& trackID) const
{
    QList<Marker> found = recordsOfTrack(m_markers.records(), trackID);
    // Stable, so markers at the same time keep their stored order.
    std::stable_sort(found.begin(), found.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
    return found;
}

Marker PracticeMemory::addMarker(const QUuid& trackID, double time, double songDuration, const QString& name)
{
    requireTimeInSong(time, songDuration);
    // Fields in Marker's order: id, trackID, time, name and modifiedAt.
    Marker marker{makeUuid(), trackID, time, name.trimmed(), Timestamp::now()};
    m_markers.update([&marker](RecordSet<Marker>& state) {
        state.records.append(marker);
        return Save<Marker>::both;
    });
    return marker;
}

void PracticeMemory::renameMarker(const QUuid& markerID, const QString& name)
{
    m_markers.update([&](RecordSet<Marker>& state) {
        Marker* marker = recordWithId(state.records, markerID);
        if (!marker)
            noMarker(markerID);
        marker->name = name.trimmed();
        marker->modifiedAt = Timestamp::now();
        return Save<Marker>::both;
    });
}

void PracticeMemory::deleteMarker(const QUuid& markerID)
{
    m_markers.update([&](RecordSet<Marker>& state) {
        if (!removeRecords(state, [&](const Marker& marker) { return marker.id == markerID; }))
            noMarker(markerID);
        return Save<Marker>::both;
    });
}

std::optional<TrackSettings> PracticeMemory::trackSettings(const QUuid& trackID) const
{
    return m_settings.find(settingsIDFor(trackID));
}

TrackSettings PracticeMemory::trackSettingsOrDefaults(const QUuid& trackID) const
{
    if (auto settings = trackSettings(trackID))
        return *settings;
    TrackSettings defaults;
    defaults.id = settingsIDFor(trackID);
    defaults.trackID = trackID;
    return defaults;
}

void PracticeMemory::setTrackSettings(TrackSettings settings)
{
    requireValidSettings(settings);
    // The ID is derived from the track, so whatever ID the caller passed is replaced and each song
    // keeps one settings record.
    settings.id = settingsIDFor(settings.trackID);
    settings.modifiedAt = Timestamp::now();
    m_settings.update([&settings](RecordSet<TrackSettings>& state) {
        if (TrackSettings* existing = recordWithId(state.records, settings.id))
            *existing = settings;
        else
            state.records.append(settings);
        // A song's settings deleted here once are written anew, not deleted on the next push.
        state.deletedIDs.remove(settings.id);
        return Save<TrackSettings>::both;
    });
}

DrillOptions PracticeMemory::drillOptions(const QUuid& trackID, const std::optional<QUuid>& loopID) const
{
    // Loop options and the song's A–B options have separate derived IDs; a record not yet saved
    // yields defaults, which are not stored.
    const QUuid id = loopID ? drillOptionsIDFor(*loopID) : songDrillOptionsIDFor(trackID);
    if (auto options = m_drills.find(id))
        return *options;
    DrillOptions defaults;
    defaults.id = id;
    defaults.trackID = trackID;
    defaults.loopID = loopID;
    return defaults;
}

void PracticeMemory::setDrillOptions(DrillOptions options)
{
    requireValidDrillOptions(options);
    if (options.loopID)
        options.trackID = existingLoop(*options.loopID).trackID;
    options.id = options.loopID ? drillOptionsIDFor(*options.loopID) : songDrillOptionsIDFor(options.trackID);
    options.modifiedAt = Timestamp::now();
    m_drills.update([&options](RecordSet<DrillOptions>& state) {
        if (DrillOptions* existing = recordWithId(state.records, options.id))
            *existing = options;
        else
            state.records.append(options);
        // Clearing the tombstone keeps a sync from deleting options that were just written again.
        state.deletedIDs.remove(options.id);
        return Save<DrillOptions>::both;
    });
}

QList<Routine> PracticeMemory::routines(const QUuid& trackID) const
{
    // A routine made here while another machine deleted one of its loops still names that loop.
    QList<Routine> found = recordsOfTrack(m_routines.records(), trackID);
    for (Routine& routine : found)
        routine.steps.removeIf([this](const RoutineStep& step) { return !m_loops.find(step.loopID); });
    return found;
}

Routine PracticeMemory::saveRoutine(Routine routine)
{
    requireValidRoutine(routine);
    for (const RoutineStep& step : routine.steps) {
        // Every step must name an existing loop of the routine's own song.
        if (existingLoop(step.loopID).trackID != routine.trackID)
            throw Error(QStringLiteral("ID %1 のループはこの曲のループではありません。").arg(uuidText(step.loopID)));
    }
    routine.name = routine.name.trimmed();
    routine.modifiedAt = Timestamp::now();
    // A null ID means a new routine; a non-null ID must already be stored, or noRoutine throws.
    const bool isNew = routine.id.isNull();
    if (isNew)
        routine.id = makeUuid();
    m_routines.update([&](RecordSet<Routine>& state) {
        Routine* existing = recordWithId(state.records, routine.id);
        if (!existing && !isNew)
            noRoutine(routine.id);
        if (existing)
            *existing = routine;
        else
            state.records.append(routine);
        return Save<Routine>::both;
    });
    return routine;
}

void PracticeMemory::deleteRoutine(const QUuid& routineID)
{
    m_routines.update([&](RecordSet<Routine>& state) {
        if (!removeRecords(state, [&](const Routine& routine) { return routine.id == routineID; }))
            noRoutine(routineID);
        return Save<Routine>::both;
    });
}

QUuid PracticeMemory::deviceID() const
{
    // Cached after the first call, so only that call reads or writes the file.
    if (m_deviceID)
        return *m_deviceID;
    const QString path = m_supportDirectory + QStringLiteral("/device-id");
    const std::optional<QByteArray> kept = files::readWholeFile(path);
    // A missing file or unparseable text both lead to a fresh ID, written atomically with a
    // trailing newline.
    std::optional<QUuid> id = kept ? parseUuid(QString::fromLatin1(kept->trimmed())) : std::nullopt;
    if (!id) {
        id = makeUuid();
        files::createDirectory(m_supportDirectory);
        files::atomicWrite(path, uuidText(*id).toLatin1() + '\n');
    }
    m_deviceID = id;
    return *id;
}

void PracticeMemory::logPractice(const QUuid& trackID, const QDate& date, double seconds, const QList<LoopPractice>& loops)
{
    // The incoming values are checked on their own first, outside the store's update.
    PracticeDay added{{}, trackID, date, deviceID(), seconds, loops, Timestamp::now()};
    requireValidPracticeDay(added);
    added.id = practiceDayIDFor(trackID, date, added.deviceID);
    m_log.update([&](RecordSet<PracticeDay>& state) {
        PracticeDay* day = recordWithId(state.records, added.id);
        if (!day) {
            // The first log of a day on this device starts from zero seconds and no loops, and the
            // lines below add to it.
            state.records.append({added.id, trackID, date, added.deviceID, 0, {}, added.modifiedAt});
            day = &state.records.last();
        }
        PracticeDay next = *day;
        // Capped at one day: 86000 stored plus 1000 logged give 86400, not 87000.
        next.secondsPractised = std::min(kSecondsPerDay, next.secondsPractised + seconds);
        for (const LoopPractice& loop : loops)
            addLoopPractice(next.loops, loop);
        next.modifiedAt = added.modifiedAt;
        // The merged day is checked before it replaces the stored one.
        requireValidPracticeDay(next);
        *day = next;
        // Clearing the tombstone keeps a sync from deleting the day that was just logged again.
        state.deletedIDs.remove(added.id);
        return Save<PracticeDay>::both;
    });
}

void PracticeMemory::logPass(const QUuid& trackID, const QDate& date, const std::optional<QUuid>& loopID, double speedPercent)
{
    // One pass and no time.
    logPractice(trackID, date, 0, {{loopID, 1, speedPercent}});
}

QList<PracticeMemory::PracticeTotal> PracticeMemory::practiceDays(const QUuid& trackID, const QDate& lastDay, int days) const
{
    // The window holds `days` days ending at lastDay: 7 days to the 10th start on the 4th. With
    // days at 0 or less, firstDay lies past lastDay and nothing matches.
    const QDate firstDay = lastDay.addDays(1 - days);
    QMap<QDate, PracticeTotal> totals;
    for (const PracticeDay& day : m_log.records()) {
        if (day.trackID != trackID || day.date < firstDay || day.date > lastDay)
            continue;
        // Records of several devices for one date sum into one total; the QMap returns the totals
        // in date order, and days with nothing logged are absent.
        PracticeTotal& total = totals[day.date];
        total.date = day.date;
        total.seconds += day.secondsPractised;
        for (const LoopPractice& loop : day.loops)
            addLoopPractice(total.loops, loop);
    }
    return totals.values();
}

QList<PracticeMemory::SpeedOnDay> PracticeMemory::loopSpeeds(const QUuid& trackID, const std::optional<QUuid>& loopID,
                                                             const QDate& lastDay, int days) const
{
    QList<SpeedOnDay> speeds;
    for (const PracticeTotal& total : practiceDays(trackID, lastDay, days)) {
        for (const LoopPractice& loop : total.loops) {
            // Only days on which the loop had at least one pass give a speed, at most one per
            // date.
            if (loop.loopID == loopID && loop.passes > 0)
                speeds.append({total.date, loop.bestSpeedPercent});
        }
    }
    return speeds;
}

void PracticeMemory::detachTrack(const Track& deleted)
{
    // Only loops, markers, settings, drill options and routines count; a song with only practice
    // log entries is not detached.
    const bool hasData = !loops(deleted.id).isEmpty() || !recordsOfTrack(m_markers.records(), deleted.id).isEmpty()
        || trackSettings(deleted.id) || !recordsOfTrack(m_drills.records(), deleted.id).isEmpty()
        || !recordsOfTrack(m_routines.records(), deleted.id).isEmpty();
    if (!hasData)
        return;
    const Timestamp now = Timestamp::now();
    const DetachedSong song{detachedSongIDFor(deleted.id), deleted.id, deleted.fingerprint.value_or(QString()), now, now};
    m_detached.update([&song](RecordSet<DetachedSong>& state) {
        // Detached once already: the clock keeps running from then.
        if (recordWithId(state.records, song.id))
            return Save<DetachedSong>::nothing;
        state.records.append(song);
        state.deletedIDs.remove(song.id);
        return Save<DetachedSong>::both;
    });
}

PracticeMemory::Reattached PracticeMemory::reattach(const QUuid& detachedTrackID, const QUuid& newTrackID,
                                                    double offsetSeconds)
{
    // Both checks come before any store is changed.
    if (!std::isfinite(offsetSeconds))
        throw Error(QStringLiteral("ずれの秒数は有限の数値にしてください。"));
    if (!m_detached.find(detachedSongIDFor(detachedTrackID)))
        throw Error(QStringLiteral("ID %1 の曲の練習データは切り離されていません。").arg(uuidText(detachedTrackID)));
    const Timestamp now = Timestamp::now();
    Reattached moved;
    m_loops.update([&](RecordSet<SavedLoop>& state) {
        removeRecords(state, [&](const SavedLoop& loop) {
            // Loops that would end at or before 0 are removed: with offset -5, a loop from 2 to 4
            // ends at -1 and goes, while one from 3 to 8 becomes 0 to 3.
            return loop.trackID == detachedTrackID && loop.end + offsetSeconds <= 0;
        });
        for (SavedLoop& loop : state.records) {
            if (loop.trackID != detachedTrackID)
                continue;
            // Moved loops keep their IDs, so their drill options, whose IDs derive from the loop,
            // still match them.
            loop.trackID = newTrackID;
            loop.start = std::max(0.0, loop.start + offsetSeconds);
            loop.end += offsetSeconds;
            loop.modifiedAt = now;
            ++moved.loops;
        }
        return Save<SavedLoop>::both;
    });
    m_markers.update([&](RecordSet<Marker>& state) {
        removeRecords(state, [&](const Marker& marker) {
            // A marker landing exactly at 0 is kept; only negative times are removed.
            return marker.trackID == detachedTrackID && marker.time + offsetSeconds < 0;
        });
        for (Marker& marker : state.records) {
            if (marker.trackID != detachedTrackID)
                continue;
            marker.trackID = newTrackID;
            marker.time += offsetSeconds;
            marker.modifiedAt = now;
            ++moved.markers;
        }
        return Save<Marker>::both;
    });
    m_settings.update([&](RecordSet<TrackSettings>& state) {
        const TrackSettings* old = recordWithId(state.records, settingsIDFor(detachedTrackID));
        if (!old)
            return Save<TrackSettings>::nothing;
        // The new song's own settings win; the old ones are copied only when the new song has
        // none, with the position shifted and clamped at 0.
        if (!recordWithId(state.records, settingsIDFor(newTrackID))) {
            TrackSettings settings = *old;
            settings.id = settingsIDFor(newTrackID);
            settings.trackID = newTrackID;
            settings.position = std::max(0.0, settings.position + offsetSeconds);
            settings.modifiedAt = now;
            state.records.append(settings);
            state.deletedIDs.remove(settings.id);
        }
        // The old song's settings are removed in both cases, leaving a tombstone.
        removeRecords(state, [&](const TrackSettings& settings) { return settings.trackID == detachedTrackID; });
        return Save<TrackSettings>::both;
    });
    m_drills.update([&](RecordSet<DrillOptions>& state) {
        removeRecords(state, [&](const DrillOptions& options) {
            // Loops were updated first, so options of loops just removed for the offset are
            // dropped here.
            return options.trackID == detachedTrackID && options.loopID && !m_loops.find(*options.loopID);
        });
        const DrillOptions* songOptions = recordWithId(state.records, songDrillOptionsIDFor(detachedTrackID));
        if (songOptions && !recordWithId(state.records, songDrillOptionsIDFor(newTrackID))) {
            DrillOptions options = *songOptions;
            options.id = songDrillOptionsIDFor(newTrackID);
            options.trackID = newTrackID;
            options.modifiedAt = now;
            state.records.append(options);
            state.deletedIDs.remove(options.id);
        }
        // The old song's A–B options are removed after copying, whether or not the new song
        // already had its own.
        removeRecords(state, [&](const DrillOptions& options) {
            return options.trackID == detachedTrackID && !options.loopID;
        });
        // What remains are options of moved loops; their IDs stay, only the track changes.
        for (DrillOptions& options : state.records) {
            if (options.trackID != detachedTrackID)
                continue;
            options.trackID = newTrackID;
            options.modifiedAt = now;
        }
        return Save<DrillOptions>::both;
    });
    m_routines.update([&](RecordSet<Routine>& state) {
        for (Routine& routine : state.records) {
            if (routine.trackID != detachedTrackID)
                continue;
            routine.trackID = newTrackID;
            // Steps whose loops were removed for the offset are dropped, since the loops were
            // updated first.
            routine.steps.removeIf([this](const RoutineStep& step) { return !m_loops.find(step.loopID); });
            routine.modifiedAt = now;
        }
        return Save<Routine>::both;
    });
    // Last: should a write before fail, the song is still detached and can be reattached again.
    m_detached.update([&](RecordSet<DetachedSong>& state) {
        removeRecords(state, [&](const DetachedSong& song) { return song.trackID == detachedTrackID; });
        return Save<DetachedSong>::both;
    });
    return moved;
}

int PracticeMemory::removeExpired(Timestamp now)
{
    // Detached songs whose detachedAt lies kDetachedDays or more before now expire; exactly at the
    // limit counts as expired.
    const double limit = now.referenceSeconds - kDetachedDays * kSecondsPerDay;
    QSet<QUuid> expired;
    for (const DetachedSong& song : m_detached.records()) {
        if (song.detachedAt.referenceSeconds <= limit)
            expired.insert(song.trackID);
    }
    if (expired.isEmpty())
        return 0;
    // The practice log is not among the cleared stores, so logged days of expired songs remain.
    const auto ofExpired = [&expired](const auto& record) { return expired.contains(record.trackID); };
    const auto removeFrom = [&ofExpired](auto& store) {
        store.update([&](auto& state) {
            using Store = std::remove_reference_t<decltype(store)>;
            // Each store is saved only when something was removed from it.
            return removeRecords(state, ofExpired) ? Store::Save::both : Store::Save::nothing;
        });
    };
    removeFrom(m_loops);
    removeFrom(m_markers);
    removeFrom(m_settings);
    removeFrom(m_drills);
    removeFrom(m_routines);
    // Last: should a write before fail, the next start-up finds the song expired again.
    removeFrom(m_detached);
    // The number of expired songs, not of removed records.
    return int(expired.size());
}

void PracticeMemory::reloadIfChanged()
{
    // Each of the seven stores checks and reloads its own files.
    m_loops.reloadIfChanged();
    m_markers.reloadIfChanged();
    m_settings.reloadIfChanged();
    m_detached.reloadIfChanged();
    m_drills.reloadIfChanged();
    m_routines.reloadIfChanged();
    m_log.reloadIfChanged();
}

void PracticeMemory::watchFiles()
{
    m_loops.watchFiles();
    m_markers.watchFiles();
    m_settings.watchFiles();
    m_detached.watchFiles();
    m_drills.watchFiles();
    m_routines.watchFiles();
    m_log.watchFiles();
}

} // namespace karvel
