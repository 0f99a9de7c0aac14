/*
 * Converts library tracks and playlists to and from the flat key-value cloud records the sync
 * engine carries. Writing stores each field under a fixed key, leaves out absent optional values
 * and sends the nested analysis as JSON text. Reading checks the record type, parses the record
 * name back into the item's UUID and requires a few fields, returning nullopt if any of them
 * fails. Optional fields that are missing or of another type stay empty or fall back to a default.
 * The header's fieldOf does every lookup, so a value of the wrong variant type counts as missing.
 */
#include "sync/RecordMapping.h"

#include "shared/Uuid.h"

namespace karvel {

namespace {

// An absent value writes no key rather than an empty string, so reading it back through fieldOf
// gives nullopt again.
void setOptional(CloudRecord& record, const QString& key, const std::optional<QString>& value)
{
    if (value)
        record.fields.insert(key, *value);
}

// The analysis travels as its stored JSON text: the cloud fields hold no nested values. A text a
// peer garbled leaves the song unanalysed here, to be analysed again, rather than unsynced.
std::optional<TrackAnalysis> analysisFromText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    try {
        return decodeTrackAnalysis(json::parse(text->toUtf8()));
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// Nothing a person practises with lasts a day; NaN and infinities fail this too.
bool isPlausibleDuration(double seconds)
{
    // Example: 86400 seconds passes, 86400.5 or -1 fails; comparisons with NaN are false, so NaN
    // fails both tests.
    constexpr double day = 24 * 60 * 60;
    return seconds >= 0 && seconds <= day;
}

} // namespace

CloudRecord trackToRecord(const Track& track, const std::optional<QString>& audioPath)
{
    // The record name is the id's text, which recordToTrack turns back into the id with parseUuid.
    CloudRecord record{trackRecordType, uuidText(track.id), {}, audioPath};
    record.fields.insert(QStringLiteral("title"), track.title);
    setOptional(record, QStringLiteral("artist"), track.artist);
    record.fields.insert(QStringLiteral("duration"), track.duration);
    record.fields.insert(QStringLiteral("addedAt"), track.addedAt);
    record.fields.insert(QStringLiteral("modifiedAt"), track.modifiedAt);
    setOptional(record, QStringLiteral("lyricsLRC"), track.lyricsLRC);
    setOptional(record, QStringLiteral("fileExtension"), track.fileExtension);
    record.fields.insert(QStringLiteral("kind"), mediaKindText(track.kind));
    if (track.meter)
        record.fields.insert(QStringLiteral("meter"), meterText(*track.meter));
    if (track.analysis)
        record.fields.insert(QStringLiteral("analysis"), QString::fromUtf8(json::encode(encodeTrackAnalysis(*track.analysis))));
    setOptional(record, QStringLiteral("fingerprint"), track.fingerprint);
    return record;
}

CloudRecord playlistToRecord(const Playlist& playlist)
{
    CloudRecord record{playlistRecordType, uuidText(playlist.id), {}, std::nullopt};
    record.fields.insert(QStringLiteral("name"), playlist.name);
    // An empty list writes no key; reading treats a missing trackIDs as an empty list, so the
    // empty playlist reads back unchanged.
    if (!playlist.trackIDs.isEmpty()) {
        QStringList ids;
        for (const QUuid& id : playlist.trackIDs)
            ids.append(uuidText(id));
        record.fields.insert(QStringLiteral("trackIDs"), ids);
    }
    record.fields.insert(QStringLiteral("createdAt"), playlist.createdAt);
    record.fields.insert(QStringLiteral("modifiedAt"), playlist.modifiedAt);
    return record;
}

std::optional<Track> recordToTrack(const CloudRecord& record)
{
    if (record.type != trackRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto title = fieldOf<QString>(record, QStringLiteral("title"));
    const auto duration = fieldOf<double>(record, QStringLiteral("duration"));
    const auto addedAt = fieldOf<Timestamp>(record, QStringLiteral("addedAt"));
    // Only these four are required; a duration outside a day rejects the whole track, not just
    // that field.
    if (!id || !title || !duration || !addedAt || !isPlausibleDuration(*duration))
        return std::nullopt;
    Track track;
    track.id = *id;
    track.title = *title;
    track.artist = fieldOf<QString>(record, QStringLiteral("artist"));
    track.duration = *duration;
    track.addedAt = *addedAt;
    track.lyricsLRC = fieldOf<QString>(record, QStringLiteral("lyricsLRC"));
    // A record without modifiedAt takes addedAt, so the merge's last-writer comparison always has
    // a time to compare.
    track.modifiedAt = fieldOf<Timestamp>(record, QStringLiteral("modifiedAt")).value_or(*addedAt);
    track.fileExtension = fieldOf<QString>(record, QStringLiteral("fileExtension"));
    // Any kind text other than "video", or no kind at all, reads as audio.
    track.kind = fieldOf<QString>(record, QStringLiteral("kind")) == QStringLiteral("video") ? MediaKind::video : MediaKind::audio;
    // A missing meter reaches meterFromText as empty text.
    track.meter = meterFromText(fieldOf<QString>(record, QStringLiteral("meter")).value_or(QString()));
    track.analysis = analysisFromText(fieldOf<QString>(record, QStringLiteral("analysis")));
    track.fingerprint = fieldOf<QString>(record, QStringLiteral("fingerprint"));
    return track;
}

std::optional<Playlist> recordToPlaylist(const CloudRecord& record)
{
    if (record.type != playlistRecordType)
        return std::nullopt;
    const auto id = parseUuid(record.name);
    const auto name = fieldOf<QString>(record, QStringLiteral("name"));
    const auto createdAt = fieldOf<Timestamp>(record, QStringLiteral("createdAt"));
    if (!id || !name || !createdAt)
        return std::nullopt;
    Playlist playlist;
    playlist.id = *id;
    playlist.name = *name;
    // An id that fails to parse is dropped on its own; the other tracks keep their order.
    for (const QString& text : fieldOf<QStringList>(record, QStringLiteral("trackIDs")).value_or(QStringList{})) {
        if (const auto trackID = parseUuid(text))
            playlist.trackIDs.append(*trackID);
    }
    playlist.createdAt = *createdAt;
    // As with tracks, a missing modifiedAt falls back to the creation time.
    playlist.modifiedAt = fieldOf<Timestamp>(record, QStringLiteral("modifiedAt")).value_or(*createdAt);
    return playlist;
}

} // namespace karvel
