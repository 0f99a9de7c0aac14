/*
 * Converts Track records to and from the JSON objects of the library file and resolves a track's
 * bookmark to the path of its media. encodeTrack writes optional fields only when they are
 * present. decodeTracks reads each record through the flat-record reader, where bad Base64 or an
 * unknown kind raises DecodeError. qHash covers the same ten fields that encodeTrack writes.
 * existingMediaFile builds on resolveMediaURL and reports failure as nullopt instead of a throw.
 */
#include "library/Track.h"

#include "shared/FileServices.h"
#include "shared/FlatRecordReader.h"
#include "shared/Uuid.h"

#include <cmath>

namespace karvel {

QString mediaKindText(MediaKind kind)
{
    return kind == MediaKind::video ? QStringLiteral("video") : QStringLiteral("audio");
}

size_t qHash(const Track& track, size_t seed)
{
    // An absent optional contributes a fixed constant in place of a hash of its value.
    const auto optionalHash = [](const auto& value) { return value ? ::qHash(*value) : size_t(0x9e3779b9); };
    return qHashMulti(seed, track.id, track.title, optionalHash(track.artist), optionalHash(track.bookmarkData),
                      track.duration, track.addedAt.referenceSeconds, optionalHash(track.lyricsLRC),
                      track.modifiedAt.referenceSeconds, optionalHash(track.fileExtension), int(track.kind));
}

json::Ordered encodeTrack(const Track& track)
{
    // Non-finite numbers are written as 0, since JSON has no NaN or infinity.
    const auto finiteOrZero = [](double value) { return std::isfinite(value) ? value : 0.0; };
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(track.id));
    object["title"] = json::utf8(track.title);
    if (track.artist)
        object["artist"] = json::utf8(*track.artist);
    if (track.bookmarkData)
        object["bookmarkData"] = track.bookmarkData->toBase64().toStdString();
    object["duration"] = json::number(finiteOrZero(track.duration));
    object["addedAt"] = json::number(finiteOrZero(track.addedAt.referenceSeconds));
    if (track.lyricsLRC)
        object["lyricsLRC"] = json::utf8(*track.lyricsLRC);
    object["modifiedAt"] = json::number(finiteOrZero(track.modifiedAt.referenceSeconds));
    if (track.fileExtension)
        object["fileExtension"] = json::utf8(*track.fileExtension);
    object["kind"] = json::utf8(mediaKindText(track.kind));
    return object;
}

namespace {

std::optional<QByteArray> decodeBase64(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Invalid Base64 aborts the decode instead of producing a partial result, and that failure
    // becomes a DecodeError.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw json::DecodeError("bookmarkData: invalid Base64");
    return *decoded;
}

MediaKind decodeKind(const std::optional<QString>& text)
{
    // A missing kind means audio, so records without the field read as audio tracks.
    if (!text || *text == QLatin1String("audio"))
        return MediaKind::audio;
    if (*text == QLatin1String("video"))
        return MediaKind::video;
    throw json::DecodeError("kind: unknown value");
}

// The order must match the key list in decodeTracks, because each enumerator indexes the key at
// the same position.
enum TrackField { idField, titleField, artistField, bookmarkField, durationField, addedAtField, lyricsField,
                  modifiedAtField, extensionField, kindField };

Track decodeTrack(const json::FlatFields& fields)
{
    Track track;
    track.id = fields.requireUuid(idField);
    track.title = fields.requireString(titleField);
    track.artist = fields.optionalString(artistField);
    track.bookmarkData = decodeBase64(fields.optionalString(bookmarkField));
    track.duration = fields.requireNumber(durationField);
    track.addedAt = {fields.requireNumber(addedAtField)};
    track.lyricsLRC = fields.optionalString(lyricsField);
    // A record without modifiedAt takes its addedAt.
    track.modifiedAt = {fields.optionalNumber(modifiedAtField).value_or(track.addedAt.referenceSeconds)};
    track.fileExtension = fields.optionalString(extensionField);
    track.kind = decodeKind(fields.optionalString(kindField));
    return track;
}

} // namespace

QList<Track> decodeTracks(const QByteArray& bytes)
{
    return json::decodeFlatRecords(bytes,
                                   {"id", "title", "artist", "bookmarkData", "duration", "addedAt", "lyricsLRC",
                                    "modifiedAt", "fileExtension", "kind"},
                                   decodeTrack);
}

LibraryError::LibraryError(Case which)
    : Error(QStringLiteral("この曲の音源はまだこの端末にありません。同期サーバーとの同期が終わるのを待つか、曲を取り込み直してください。"))
    , m_case(which)
{
}

QString resolveMediaURL(const Track& track)
{
    if (!track.bookmarkData)
        throw LibraryError(LibraryError::audioNotDownloaded);
    return files::resolveBookmark(*track.bookmarkData);
}

std::optional<QString> existingMediaFile(const Track& track)
{
    QString path;
    try {
        // Any Error thrown while resolving, including the one for missing bookmark data, gives
        // nullopt, as does a resolved path that no longer exists.
        path = resolveMediaURL(track);
    } catch (const Error&) {
        return std::nullopt;
    }
    if (!files::fileExists(path))
        return std::nullopt;
    return path;
}

} // namespace karvel
