#pragma once

#include "practice/DrillRecords.h"
#include "practice/PracticeRecords.h"
#include "sync/CloudDatabase.h"

#include <optional>

namespace karvel {

class CloudSyncEngine;
class PracticeMemory;

inline const QString loopRecordType = QStringLiteral("SavedLoop");
inline const QString markerRecordType = QStringLiteral("Marker");
inline const QString trackSettingsRecordType = QStringLiteral("TrackSettings");
inline const QString detachedSongRecordType = QStringLiteral("DetachedSong");
inline const QString drillOptionsRecordType = QStringLiteral("DrillOptions");
inline const QString routineRecordType = QStringLiteral("Routine");
inline const QString practiceDayRecordType = QStringLiteral("PracticeDay");

CloudRecord loopToRecord(const SavedLoop& loop);
CloudRecord markerToRecord(const Marker& marker);
CloudRecord trackSettingsToRecord(const TrackSettings& settings);
CloudRecord detachedSongToRecord(const DetachedSong& song);
CloudRecord drillOptionsToRecord(const DrillOptions& options);
CloudRecord routineToRecord(const Routine& routine);
CloudRecord practiceDayToRecord(const PracticeDay& day);

// nullopt for a record of another type, a missing or mistyped field, or a value this machine's
// player would refuse (a loop that ends before it starts, settings out of range).
std::optional<SavedLoop> recordToLoop(const CloudRecord& record);
std::optional<Marker> recordToMarker(const CloudRecord& record);
std::optional<TrackSettings> recordToTrackSettings(const CloudRecord& record);
std::optional<DetachedSong> recordToDetachedSong(const CloudRecord& record);
std::optional<DrillOptions> recordToDrillOptions(const CloudRecord& record);
std::optional<Routine> recordToRoutine(const CloudRecord& record);
std::optional<PracticeDay> recordToPracticeDay(const CloudRecord& record);

// Registers the loops, markers, songs' settings, detached songs, drill options, routines and the
// practice log with the engine.
void syncPracticeMemory(CloudSyncEngine& engine, PracticeMemory& memory);

} // namespace karvel
