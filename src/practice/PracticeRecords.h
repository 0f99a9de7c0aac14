#pragma once

#include "shared/Json.h"
#include "shared/Timestamp.h"
#include "store/RecordStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>

namespace karvel {

// A passage of a song the learner named and comes back to; seconds in the song.
struct SavedLoop {
    QUuid id;
    QUuid trackID;
    QString name;
    double start = 0;
    double end = 0;
    Timestamp createdAt;
    Timestamp modifiedAt;

    bool operator==(const SavedLoop&) const = default;
};

// A named point in a song.
struct Marker {
    QUuid id;
    QUuid trackID;
    double time = 0;
    QString name;
    Timestamp modifiedAt;

    bool operator==(const Marker&) const = default;
};

inline constexpr int kEqualizerBandCount = 10;

// The player's settings for one song, as the learner left them. Channel and reverb are the
// keys of channelKeys() and reverbKeys(), in the player's order of its channel modes and rooms.
struct TrackSettings {
    // One record per song on every machine: derived from the song's id (settingsIDFor).
    QUuid id;
    QUuid trackID;
    double rate = 1;
    double pitchSemitones = 0;
    // The preset the gains came from; empty when set band by band.
    QString eqPreset;
    std::array<double, kEqualizerBandCount> eqGains{};
    bool vocalCancel = false;
    QString channel = QStringLiteral("stereo");
    bool normalize = false;
    QString reverb = QStringLiteral("off");
    double reverbMix = 40;
    bool echo = false;
    double echoMix = 35;
    double position = 0;
    std::optional<QUuid> lastLoopID;
    Timestamp modifiedAt;

    bool operator==(const TrackSettings&) const = default;
};

// The practice data of a deleted song, kept unattached until it is reattached or expires.
struct DetachedSong {
    // Derived from the deleted song's id (detachedSongIDFor): the song's own id names its
    // deletion on the server, so this record cannot carry it.
    QUuid id;
    QUuid trackID;
    // The sound's fingerprint, by which a song imported again is recognised; may be empty.
    QString fingerprint;
    Timestamp detachedAt;
    Timestamp modifiedAt;

    bool operator==(const DetachedSong&) const = default;
};

} // namespace karvel

// Moved in memory as they are, so a list of many grows without moving each one.
Q_DECLARE_TYPEINFO(karvel::SavedLoop, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(karvel::Marker, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(karvel::DetachedSong, Q_RELOCATABLE_TYPE);

namespace karvel {

QUuid settingsIDFor(const QUuid& trackID);
QUuid detachedSongIDFor(const QUuid& trackID);

const QStringList& channelKeys();
const QStringList& reverbKeys();

// The player's ranges.
inline constexpr double kMinimumRate = 0.25;
inline constexpr double kMaximumRate = 4;
inline constexpr double kPitchRange = 12;
inline constexpr double kEqualizerGainRange = 12;

// Throw karvel::Error naming the value `name` when it is not finite, or outside [low, high].
void requireFinite(double value, const QString& name);
void requireWithin(double value, double low, double high, const QString& name);

// Throws karvel::Error naming the first value outside what the player accepts.
void requireValidSettings(const TrackSettings& settings);

// loops.json, markers.json, track-settings.json and detached-songs.json, with their tombstones.
RecordFormat<SavedLoop> loopRecordFormat();
RecordFormat<Marker> markerRecordFormat();
RecordFormat<TrackSettings> trackSettingsRecordFormat();
RecordFormat<DetachedSong> detachedSongRecordFormat();

json::Ordered encodeLoop(const SavedLoop& loop);
json::Ordered encodeMarker(const Marker& marker);
json::Ordered encodeTrackSettings(const TrackSettings& settings);
json::Ordered encodeDetachedSong(const DetachedSong& song);

} // namespace karvel
