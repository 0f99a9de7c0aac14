#include "practice/PracticeMemory.h"

#include "shared/Error.h"
#include "shared/FileServices.h"
#include "shared/Uuid.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace karvel {

namespace {

constexpr double kSecondsPerDay = 86400;

template <typename Record>
using Save = typename RecordStore<Record>::Save;

// Removes the records `doomed` picks and leaves their tombstones for sync; whether any went.
template <typename Record, typename Predicate>
bool removeRecords(RecordSet<Record>& state, Predicate doomed)
{
    bool removed = false;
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
    if (!std::isfinite(seconds))
        throw Error(QStringLiteral("時刻は有限の数値にしてください。"));
    if (seconds < 0)
        throw Error(QStringLiteral("時刻は 0 秒以上にしてください。"));
    if (songDuration > 0 && seconds > songDuration)
        throw Error(QStringLiteral("時刻 %1 秒は曲の長さ（%2 秒）を超えています。").arg(seconds).arg(songDuration));
}

void requireLoopSpan(double start, double end, double songDuration)
{
    requireTimeInSong(start, songDuration);
    requireTimeInSong(end, songDuration);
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
    static const QRegularExpression numbered(QStringLiteral("^ループ (\\d+)$"));
    QSet<qlonglong> taken;
    for (const SavedLoop& loop : loops) {
        if (loop.trackID != trackID)
            continue;
        if (const auto match = numbered.match(loop.name); match.hasMatch())
            taken.insert(match.captured(1).toLongLong());
    }
    qlonglong number = 1;
    while (taken.contains(number))
        ++number;
    return QStringLiteral("ループ %1").arg(number);
}

template <typename Record>
QList<Record> recordsOfTrack(const QList<Record>& records, const QUuid& trackID)
{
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
{
}

PracticeMemory::~PracticeMemory() = default;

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
        if (!removeRecords(state, [&](const SavedLoop& loop) { return loop.id == loopID; }))
            noLoop(loopID);
        return Save<SavedLoop>::both;
    });
}

QList<Marker> PracticeMemory::markers(const QUuid& trackID) const
{
    QList<Marker> found = recordsOfTrack(m_markers.records(), trackID);
    std::stable_sort(found.begin(), found.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
    return found;
}

Marker PracticeMemory::addMarker(const QUuid& trackID, double time, double songDuration, const QString& name)
{
    requireTimeInSong(time, songDuration);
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

void PracticeMemory::detachTrack(const Track& deleted)
{
    const bool hasData = !loops(deleted.id).isEmpty() || !recordsOfTrack(m_markers.records(), deleted.id).isEmpty()
        || trackSettings(deleted.id);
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
    if (!std::isfinite(offsetSeconds))
        throw Error(QStringLiteral("ずれの秒数は有限の数値にしてください。"));
    if (!m_detached.find(detachedSongIDFor(detachedTrackID)))
        throw Error(QStringLiteral("ID %1 の曲の練習データは切り離されていません。").arg(uuidText(detachedTrackID)));
    const Timestamp now = Timestamp::now();
    Reattached moved;
    m_loops.update([&](RecordSet<SavedLoop>& state) {
        removeRecords(state, [&](const SavedLoop& loop) {
            return loop.trackID == detachedTrackID && loop.end + offsetSeconds <= 0;
        });
        for (SavedLoop& loop : state.records) {
            if (loop.trackID != detachedTrackID)
                continue;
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
        if (!recordWithId(state.records, settingsIDFor(newTrackID))) {
            TrackSettings settings = *old;
            settings.id = settingsIDFor(newTrackID);
            settings.trackID = newTrackID;
            settings.position = std::max(0.0, settings.position + offsetSeconds);
            settings.modifiedAt = now;
            state.records.append(settings);
            state.deletedIDs.remove(settings.id);
        }
        removeRecords(state, [&](const TrackSettings& settings) { return settings.trackID == detachedTrackID; });
        return Save<TrackSettings>::both;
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
    const double limit = now.referenceSeconds - kDetachedDays * kSecondsPerDay;
    QSet<QUuid> expired;
    for (const DetachedSong& song : m_detached.records()) {
        if (song.detachedAt.referenceSeconds <= limit)
            expired.insert(song.trackID);
    }
    if (expired.isEmpty())
        return 0;
    const auto ofExpired = [&expired](const auto& record) { return expired.contains(record.trackID); };
    const auto removeFrom = [&ofExpired](auto& store) {
        store.update([&](auto& state) {
            using Store = std::remove_reference_t<decltype(store)>;
            return removeRecords(state, ofExpired) ? Store::Save::both : Store::Save::nothing;
        });
    };
    removeFrom(m_loops);
    removeFrom(m_markers);
    removeFrom(m_settings);
    // Last: should a write before fail, the next start-up finds the song expired again.
    removeFrom(m_detached);
    return int(expired.size());
}

void PracticeMemory::reloadIfChanged()
{
    m_loops.reloadIfChanged();
    m_markers.reloadIfChanged();
    m_settings.reloadIfChanged();
    m_detached.reloadIfChanged();
}

void PracticeMemory::watchFiles()
{
    m_loops.watchFiles();
    m_markers.watchFiles();
    m_settings.watchFiles();
    m_detached.watchFiles();
}

} // namespace karvel
