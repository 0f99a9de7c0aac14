#pragma once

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

CloudRecord loopToRecord(const SavedLoop& loop);
CloudRecord markerToRecord(const Marker& marker);
CloudRecord trackSettingsToRecord(const TrackSettings& settings);
CloudRecord detachedSongToRecord(const DetachedSong& song);

// nullopt for a record of another type, a missing or mistyped field, or a value this machine's
// player would refuse (a loop that ends before it starts, settings out of range).
std::optional<SavedLoop> recordToLoop(const CloudRecord& record);
std::optional<Marker> recordToMarker(const CloudRecord& record);
std::optional<TrackSettings> recordToTrackSettings(const CloudRecord& record);
std::optional<DetachedSong> recordToDetachedSong(const CloudRecord& record);

// Registers the loops, markers, songs' settings and detached songs with the engine.
void syncPracticeMemory(CloudSyncEngine& engine, PracticeMemory& memory);

} // namespace karvel
