#include "sync/PracticeKinds.h"

#include "practice/PracticeMemory.h"
#include "shared/Uuid.h"
#include "sync/CloudSyncEngine.h"
#include "sync/RecordMapping.h"
#include "sync/SyncedKind.h"

#include <cmath>

namespace karvel {

namespace {

const QString trackIDKey = QStringLiteral("trackID");
const QString modifiedAtKey = QStringLiteral("modifiedAt");

// Booleans travel as numbers, the field types every backend knows.
double flag(bool value)
{
    return value ? 1 : 0;
}

std::optional<bool> flagOf(const CloudRecord& record, const QString& key)
{
    const auto value = fieldOf<double>(record, key);
    if (!value || (*value != 0 && *value != 1))
        return std::nullopt;
    return *value == 1;
}

std::optional<QUuid> uuidOf(const CloudRecord& record, const QString& key)
{
    const auto text = fieldOf<QString>(record, key);
    return text ? parseUuid(*text) : std::nullopt;
}

bool isTimeInSong(double seconds)
{
    return std::isfinite(seconds) && seconds >= 0;
}

template <typename Record>
CloudMapping<Record> mappingOf(const QString& type, CloudRecord (*toCloud)(const Record&),
                               std::optional<Record> (*fromCloud)(const CloudRecord&), QString (*title)(const Record&))
{
    return {type, toCloud, fromCloud, title};
}

QString loopTitle(const SavedLoop& loop)
{
    return loop.name;
}

QString markerTitle(const Marker& marker)
{
    return marker.name;
}

QString settingsTitle(const TrackSettings& settings)
{
    return uuidText(settings.trackID);
}

QString detachedTitle(const DetachedSong& song)
{
    return uuidText(song.trackID);
}

} // namespace

CloudRecord loopToRecord(const SavedLoop& loop)
{
    CloudRecord record{loopRecordType, uuidText(loop.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(loop.trackID));
    record.fields.insert(QStringLiteral("name"), loop.name);
    record.fields.insert(QStringLiteral("start"), loop.start);
    record.fields.insert(QStringLiteral("end"), loop.end);
    record.fields.insert(QStringLiteral("createdAt"), loop.createdAt);
    record.fields.insert(modifiedAtKey, loop.modifiedAt);
    return record;
}

std::optional<SavedLoop> recordToLoop(const CloudRecord& record)
{
    if (record.type != loopRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto name = fieldOf<QString>(record, QStringLiteral("name"));
    const auto start = fieldOf<double>(record, QStringLiteral("start"));
    const auto end = fieldOf<double>(record, QStringLiteral("end"));
    const auto createdAt = fieldOf<Timestamp>(record, QStringLiteral("createdAt"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!id || !trackID || !name || !start || !end || !createdAt || !modifiedAt)
        return std::nullopt;
    if (!isTimeInSong(*start) || !isTimeInSong(*end) || *start >= *end)
        return std::nullopt;
    return SavedLoop{*id, *trackID, *name, *start, *end, *createdAt, *modifiedAt};
}

CloudRecord markerToRecord(const Marker& marker)
{
    CloudRecord record{markerRecordType, uuidText(marker.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(marker.trackID));
    record.fields.insert(QStringLiteral("time"), marker.time);
    record.fields.insert(QStringLiteral("name"), marker.name);
    record.fields.insert(modifiedAtKey, marker.modifiedAt);
    return record;
}

std::optional<Marker> recordToMarker(const CloudRecord& record)
{
    if (record.type != markerRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto time = fieldOf<double>(record, QStringLiteral("time"));
    const auto name = fieldOf<QString>(record, QStringLiteral("name"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!id || !trackID || !time || !name || !modifiedAt || !isTimeInSong(*time))
        return std::nullopt;
    return Marker{*id, *trackID, *time, *name, *modifiedAt};
}

CloudRecord trackSettingsToRecord(const TrackSettings& settings)
{
    QStringList gains;
    for (const double gain : settings.eqGains)
        gains.append(QString::number(gain, 'g', 17));
    CloudRecord record{trackSettingsRecordType, uuidText(settings.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(settings.trackID));
    record.fields.insert(QStringLiteral("rate"), settings.rate);
    record.fields.insert(QStringLiteral("pitchSemitones"), settings.pitchSemitones);
    record.fields.insert(QStringLiteral("eqPreset"), settings.eqPreset);
    record.fields.insert(QStringLiteral("eqGains"), gains);
    record.fields.insert(QStringLiteral("vocalCancel"), flag(settings.vocalCancel));
    record.fields.insert(QStringLiteral("channel"), settings.channel);
    record.fields.insert(QStringLiteral("normalize"), flag(settings.normalize));
    record.fields.insert(QStringLiteral("reverb"), settings.reverb);
    record.fields.insert(QStringLiteral("reverbMix"), settings.reverbMix);
    record.fields.insert(QStringLiteral("echo"), flag(settings.echo));
    record.fields.insert(QStringLiteral("echoMix"), settings.echoMix);
    record.fields.insert(QStringLiteral("position"), settings.position);
    record.fields.insert(QStringLiteral("lastLoopID"), settings.lastLoopID ? uuidText(*settings.lastLoopID) : QString());
    record.fields.insert(modifiedAtKey, settings.modifiedAt);
    return record;
}

std::optional<TrackSettings> recordToTrackSettings(const CloudRecord& record)
{
    if (record.type != trackSettingsRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    // One record per song: another id for the song would be a second copy of its settings.
    if (!id || !trackID || *id != settingsIDFor(*trackID))
        return std::nullopt;
    const auto rate = fieldOf<double>(record, QStringLiteral("rate"));
    const auto pitch = fieldOf<double>(record, QStringLiteral("pitchSemitones"));
    const auto eqPreset = fieldOf<QString>(record, QStringLiteral("eqPreset"));
    const auto gains = fieldOf<QStringList>(record, QStringLiteral("eqGains"));
    const auto vocalCancel = flagOf(record, QStringLiteral("vocalCancel"));
    const auto channel = fieldOf<QString>(record, QStringLiteral("channel"));
    const auto normalize = flagOf(record, QStringLiteral("normalize"));
    const auto reverb = fieldOf<QString>(record, QStringLiteral("reverb"));
    const auto reverbMix = fieldOf<double>(record, QStringLiteral("reverbMix"));
    const auto echo = flagOf(record, QStringLiteral("echo"));
    const auto echoMix = fieldOf<double>(record, QStringLiteral("echoMix"));
    const auto position = fieldOf<double>(record, QStringLiteral("position"));
    const auto lastLoop = fieldOf<QString>(record, QStringLiteral("lastLoopID"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!rate || !pitch || !eqPreset || !gains || gains->size() != kEqualizerBandCount || !vocalCancel || !channel
        || !normalize || !reverb || !reverbMix || !echo || !echoMix || !position || !lastLoop || !modifiedAt)
        return std::nullopt;
    TrackSettings settings{*id, *trackID, *rate, *pitch, *eqPreset, {}, *vocalCancel, *channel, *normalize, *reverb,
                           *reverbMix, *echo, *echoMix, *position, std::nullopt, *modifiedAt};
    for (qsizetype band = 0; band < gains->size(); ++band) {
        bool ok = false;
        settings.eqGains[size_t(band)] = gains->at(band).toDouble(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (!lastLoop->isEmpty()) {
        settings.lastLoopID = parseUuid(*lastLoop);
        if (!settings.lastLoopID)
            return std::nullopt;
    }
    try {
        requireValidSettings(settings);
    } catch (const Error&) {
        return std::nullopt;
    }
    return settings;
}

CloudRecord detachedSongToRecord(const DetachedSong& song)
{
    CloudRecord record{detachedSongRecordType, uuidText(song.id), {}, {}};
    record.fields.insert(trackIDKey, uuidText(song.trackID));
    record.fields.insert(QStringLiteral("fingerprint"), song.fingerprint);
    record.fields.insert(QStringLiteral("detachedAt"), song.detachedAt);
    record.fields.insert(modifiedAtKey, song.modifiedAt);
    return record;
}

std::optional<DetachedSong> recordToDetachedSong(const CloudRecord& record)
{
    if (record.type != detachedSongRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto trackID = uuidOf(record, trackIDKey);
    const auto fingerprint = fieldOf<QString>(record, QStringLiteral("fingerprint"));
    const auto detachedAt = fieldOf<Timestamp>(record, QStringLiteral("detachedAt"));
    const auto modifiedAt = fieldOf<Timestamp>(record, modifiedAtKey);
    if (!id || !trackID || *id != detachedSongIDFor(*trackID) || !fingerprint || !detachedAt || !modifiedAt)
        return std::nullopt;
    return DetachedSong{*id, *trackID, *fingerprint, *detachedAt, *modifiedAt};
}

void syncPracticeMemory(CloudSyncEngine& engine, PracticeMemory& memory)
{
    engine.addKind(std::make_unique<StoreSyncedKind<SavedLoop>>(
        memory, memory.loopStore(), mappingOf(loopRecordType, loopToRecord, recordToLoop, loopTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<Marker>>(
        memory, memory.markerStore(), mappingOf(markerRecordType, markerToRecord, recordToMarker, markerTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<TrackSettings>>(
        memory, memory.trackSettingsStore(),
        mappingOf(trackSettingsRecordType, trackSettingsToRecord, recordToTrackSettings, settingsTitle)));
    engine.addKind(std::make_unique<StoreSyncedKind<DetachedSong>>(
        memory, memory.detachedSongStore(),
        mappingOf(detachedSongRecordType, detachedSongToRecord, recordToDetachedSong, detachedTitle)));
}

} // namespace karvel
