/*
 * Reads, writes and checks the stored forms of loops, markers, per-song player settings and
 * detached songs. Loops, markers and detached songs are decoded as flat records: each field enum
 * numbers the keys in the list its decodeFlatRecords call is given. Track settings are decoded
 * from whole parsed objects. Each encoder writes its keys in a fixed order, and the RecordFormat
 * functions bundle a kind's name with its encoder and decoder. requireValidSettings and the
 * require helpers throw karvel::Error with a Japanese message naming the field; decode failures
 * throw json::DecodeError.
 */
#include "practice/PracticeRecords.h"

#include "shared/Error.h"
#include "shared/FlatRecordReader.h"
#include "shared/Uuid.h"

#include <cmath>

namespace karvel {

namespace {

// Namespaces of the ids derived from a song's id, one per kind.
const QUuid settingsNamespace{QStringLiteral("{6b1f2c3e-58a4-4f0e-9d7b-2a61c0e4b911}")};
const QUuid detachedSongNamespace{QStringLiteral("{c2d9a470-1e3b-4c85-a6f2-7d08e5b3c144}")};

// A name-based (version 5) UUID, so the same song id always yields the same derived id. Each song
// therefore has at most one settings record and one detached-song record, and both can be found
// again from the song id alone.
QUuid derivedID(const QUuid& space, const QUuid& trackID)
{
    return QUuid::createUuidV5(space, uuidText(trackID));
}

// A missing or null key reads as false, so older files without the flag still load. Any other
// non-boolean value is rejected rather than coerced.
bool optionalBool(const json::Value& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return false;
    if (!it->is_boolean())
        throw json::DecodeError(std::string(key) + ": boolean expected");
    return it->get<bool>();
}

} // namespace

void requireFinite(double value, const QString& name)
{
    // NaN and both infinities are rejected.
    if (!std::isfinite(value))
        throw Error(QStringLiteral("%1 は有限の数値にしてください。").arg(name));
}

void requireWithin(double value, double low, double high, const QString& name)
{
    // Finiteness is checked first because NaN compares false against both bounds and would slip
    // through the range test below. Both bounds are inclusive.
    requireFinite(value, name);
    if (value < low || value > high)
        throw Error(QStringLiteral("%1 は %2 から %3 の間で指定してください。").arg(name).arg(low).arg(high));
}

namespace {

// Loops, markers and detached songs are flat records, read straight from the parser's events.
enum LoopField { loopID, loopTrackID, loopName, loopStart, loopEnd, loopCreatedAt, loopModifiedAt };

// The enum values index the key list in decodeLoops, so the two must stay in the same order.
SavedLoop decodeLoop(const json::FlatFields& fields)
{
    SavedLoop loop;
    loop.id = fields.requireUuid(loopID);
    loop.trackID = fields.requireUuid(loopTrackID);
    loop.name = fields.requireString(loopName);
    loop.start = fields.requireNumber(loopStart);
    loop.end = fields.requireNumber(loopEnd);
    loop.createdAt = {fields.requireNumber(loopCreatedAt)};
    // A loop stored without modifiedAt takes its creation time, so it is treated as never edited.
    loop.modifiedAt = {fields.optionalNumber(loopModifiedAt).value_or(loop.createdAt.referenceSeconds)};
    return loop;
}

enum MarkerField { markerID, markerTrackID, markerTime, markerName, markerModifiedAt };

Marker decodeMarker(const json::FlatFields& fields)
{
    Marker marker;
    marker.id = fields.requireUuid(markerID);
    marker.trackID = fields.requireUuid(markerTrackID);
    marker.time = fields.requireNumber(markerTime);
    // A marker may have no name; it then reads as an empty string.
    marker.name = fields.optionalString(markerName).value_or(QString());
    marker.modifiedAt = {fields.requireNumber(markerModifiedAt)};
    return marker;
}

TrackSettings decodeTrackSettings(const json::Value& object)
{
    TrackSettings settings;
    settings.id = json::requireUuid(object, "id");
    settings.trackID = json::requireUuid(object, "trackID");
    settings.rate = json::requireNumber(object, "rate");
    settings.pitchSemitones = json::requireNumber(object, "pitchSemitones");
    settings.eqPreset = json::optionalString(object, "eqPreset").value_or(QString());
    const json::Value& gains = json::requireArray(object, "eqGains");
    // The array must have exactly as many entries as the fixed-size eqGains; both shorter and
    // longer arrays are rejected.
    if (gains.size() != settings.eqGains.size())
        throw json::DecodeError("eqGains: ten numbers expected");
    for (size_t band = 0; band < settings.eqGains.size(); ++band) {
        if (!gains[band].is_number())
            throw json::DecodeError("eqGains: number expected");
        settings.eqGains[band] = gains[band].get<double>();
    }
    settings.vocalCancel = optionalBool(object, "vocalCancel");
    settings.channel = json::requireString(object, "channel");
    settings.normalize = optionalBool(object, "normalize");
    settings.reverb = json::requireString(object, "reverb");
    settings.reverbMix = json::requireNumber(object, "reverbMix");
    settings.echo = optionalBool(object, "echo");
    settings.echoMix = json::requireNumber(object, "echoMix");
    // A missing position means the start of the song.
    settings.position = json::optionalNumber(object, "position").value_or(0);
    // An absent lastLoopID leaves the optional empty, while a present but unparsable one fails the
    // whole file.
    if (const auto text = json::optionalString(object, "lastLoopID")) {
        const auto id = parseUuid(*text);
        if (!id)
            throw json::DecodeError("lastLoopID: malformed UUID");
        settings.lastLoopID = *id;
    }
    settings.modifiedAt = {json::requireNumber(object, "modifiedAt")};
    return settings;
}

enum DetachedField { detachedID, detachedTrackID, detachedFingerprint, detachedAtField, detachedModifiedAt };

// The fingerprint may be missing and then reads as empty, although encodeDetachedSong always
// writes it.
DetachedSong decodeDetachedSong(const json::FlatFields& fields)
{
    DetachedSong song;
    song.id = fields.requireUuid(detachedID);
    song.trackID = fields.requireUuid(detachedTrackID);
    song.fingerprint = fields.optionalString(detachedFingerprint).value_or(QString());
    song.detachedAt = {fields.requireNumber(detachedAtField)};
    song.modifiedAt = {fields.requireNumber(detachedModifiedAt)};
    return song;
}

// What one record takes in a file, two ids and a few numbers and a short name, a little less
// than usual so that a file of them fills the list it reserves without growing it.
constexpr qsizetype typicalLoopBytes = 190;
constexpr qsizetype typicalMarkerBytes = 150;
constexpr qsizetype typicalDetachedSongBytes = 160;

QList<SavedLoop> decodeLoops(const QByteArray& bytes)
{
    return json::decodeFlatRecords(bytes, {"id", "trackID", "name", "start", "end", "createdAt", "modifiedAt"}, decodeLoop,
                                   typicalLoopBytes);
}

QList<Marker> decodeMarkers(const QByteArray& bytes)
{
    return json::decodeFlatRecords(bytes, {"id", "trackID", "time", "name", "modifiedAt"}, decodeMarker,
                                   typicalMarkerBytes);
}

// Settings hold a nested array (eqGains), so each is decoded from a whole parsed value rather than
// as a flat record.
QList<TrackSettings> decodeTrackSettingsList(const QByteArray& bytes)
{
    return json::decodeArray(bytes, decodeTrackSettings);
}

QList<DetachedSong> decodeDetachedSongs(const QByteArray& bytes)
{
    return json::decodeFlatRecords(bytes, {"id", "trackID", "fingerprint", "detachedAt", "modifiedAt"}, decodeDetachedSong,
                                   typicalDetachedSongBytes);
}

} // namespace

QUuid settingsIDFor(const QUuid& trackID)
{
    return derivedID(settingsNamespace, trackID);
}

QUuid detachedSongIDFor(const QUuid& trackID)
{
    return derivedID(detachedSongNamespace, trackID);
}

const QStringList& channelKeys()
{
    // Built once on first use. requireValidSettings checks against this list and also lists it in
    // its error message.
    static const QStringList keys{QStringLiteral("stereo"), QStringLiteral("left"), QStringLiteral("right")};
    return keys;
}

const QStringList& reverbKeys()
{
    static const QStringList keys{QStringLiteral("off"),  QStringLiteral("smallRoom"), QStringLiteral("room"),
                                  QStringLiteral("hall"), QStringLiteral("cathedral"), QStringLiteral("plate")};
    return keys;
}

// Checks run in a fixed order and the first failure throws, so an error names only one bad field.
// The rate, pitch and gain limits are the shared constants; both mixes are percentages from 0 to
// 100.
void requireValidSettings(const TrackSettings& settings)
{
    requireWithin(settings.rate, kMinimumRate, kMaximumRate, QStringLiteral("rate"));
    requireWithin(settings.pitchSemitones, -kPitchRange, kPitchRange, QStringLiteral("pitchSemitones"));
    for (const double gain : settings.eqGains)
        requireWithin(gain, -kEqualizerGainRange, kEqualizerGainRange, QStringLiteral("eqGains"));
    if (!channelKeys().contains(settings.channel))
        throw Error(QStringLiteral("channel「%1」はありません（%2）。").arg(settings.channel, channelKeys().join(QStringLiteral("、"))));
    if (!reverbKeys().contains(settings.reverb))
        throw Error(QStringLiteral("reverb「%1」はありません（%2）。").arg(settings.reverb, reverbKeys().join(QStringLiteral("、"))));
    requireWithin(settings.reverbMix, 0, 100, QStringLiteral("reverbMix"));
    requireWithin(settings.echoMix, 0, 100, QStringLiteral("echoMix"));
    requireFinite(settings.position, QStringLiteral("position"));
    // Position has no upper limit here because the song's length is not known to this check.
    if (settings.position < 0)
        throw Error(QStringLiteral("position は 0 秒以上にしてください。"));
}

json::Ordered encodeLoop(const SavedLoop& loop)
{
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(loop.id));
    object["trackID"] = json::utf8(uuidText(loop.trackID));
    object["name"] = json::utf8(loop.name);
    object["start"] = json::number(loop.start);
    object["end"] = json::number(loop.end);
    object["createdAt"] = json::number(loop.createdAt.referenceSeconds);
    object["modifiedAt"] = json::number(loop.modifiedAt.referenceSeconds);
    return object;
}

json::Ordered encodeMarker(const Marker& marker)
{
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(marker.id));
    object["trackID"] = json::utf8(uuidText(marker.trackID));
    object["time"] = json::number(marker.time);
    object["name"] = json::utf8(marker.name);
    object["modifiedAt"] = json::number(marker.modifiedAt.referenceSeconds);
    return object;
}

json::Ordered encodeTrackSettings(const TrackSettings& settings)
{
    json::Ordered gains = json::Ordered::array();
    for (const double gain : settings.eqGains)
        gains.push_back(json::number(gain));
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(settings.id));
    object["trackID"] = json::utf8(uuidText(settings.trackID));
    object["rate"] = json::number(settings.rate);
    object["pitchSemitones"] = json::number(settings.pitchSemitones);
    // An empty preset is left out, and the decoder reads a missing preset back as empty, so the
    // round trip is unchanged.
    if (!settings.eqPreset.isEmpty())
        object["eqPreset"] = json::utf8(settings.eqPreset);
    object["eqGains"] = std::move(gains);
    // The booleans are written as plain JSON values, which optionalBool reads back exactly.
    object["vocalCancel"] = settings.vocalCancel;
    object["channel"] = json::utf8(settings.channel);
    object["normalize"] = settings.normalize;
    object["reverb"] = json::utf8(settings.reverb);
    object["reverbMix"] = json::number(settings.reverbMix);
    object["echo"] = settings.echo;
    object["echoMix"] = json::number(settings.echoMix);
    object["position"] = json::number(settings.position);
    // Written only when set, matching the optional read in decodeTrackSettings.
    if (settings.lastLoopID)
        object["lastLoopID"] = json::utf8(uuidText(*settings.lastLoopID));
    object["modifiedAt"] = json::number(settings.modifiedAt.referenceSeconds);
    return object;
}

json::Ordered encodeDetachedSong(const DetachedSong& song)
{
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(song.id));
    object["trackID"] = json::utf8(uuidText(song.trackID));
    // Written even when empty; the flat decoder accepts it either way.
    object["fingerprint"] = json::utf8(song.fingerprint);
    object["detachedAt"] = json::number(song.detachedAt.referenceSeconds);
    object["modifiedAt"] = json::number(song.modifiedAt.referenceSeconds);
    return object;
}

// These names are the same as the base names of the store files listed beside the library (loops,
// markers, track-settings, detached-songs).
RecordFormat<SavedLoop> loopRecordFormat()
{
    return {QStringLiteral("loops"), encodeLoop, decodeLoops};
}

RecordFormat<Marker> markerRecordFormat()
{
    return {QStringLiteral("markers"), encodeMarker, decodeMarkers};
}

RecordFormat<TrackSettings> trackSettingsRecordFormat()
{
    return {QStringLiteral("track-settings"), encodeTrackSettings, decodeTrackSettingsList};
}

RecordFormat<DetachedSong> detachedSongRecordFormat()
{
    return {QStringLiteral("detached-songs"), encodeDetachedSong, decodeDetachedSongs};
}

} // namespace karvel
