/*
 * Decodes a JSON array of track records field by field through the json helpers, throwing
 * json::DecodeError at the first required field that is missing or any value it refuses.
 */
#include "DomTrackDecoder.h"

namespace karvel::fuzz {

namespace {

std::optional<QByteArray> decodeBase64(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // With AbortOnBase64DecodingErrors, malformed text is an error instead of a partly decoded
    // array.
    auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw json::DecodeError("bookmarkData: invalid Base64");
    return *decoded;
}

MediaKind decodeKind(const std::optional<QString>& text)
{
    // A missing kind reads as audio; any value other than audio or video is refused.
    if (!text || *text == QLatin1String("audio"))
        return MediaKind::audio;
    if (*text == QLatin1String("video"))
        return MediaKind::video;
    throw json::DecodeError("kind: unknown value");
}

Track decodeTrack(const json::Value& object)
{
    Track track;
    track.id = json::requireUuid(object, "id");
    track.title = json::requireString(object, "title");
    track.artist = json::optionalString(object, "artist");
    track.bookmarkData = decodeBase64(json::optionalString(object, "bookmarkData"));
    track.duration = json::requireNumber(object, "duration");
    track.addedAt = {json::requireNumber(object, "addedAt")};
    track.lyricsLRC = json::optionalString(object, "lyricsLRC");
    // A record without modifiedAt takes addedAt's seconds, so modification never reads as earlier
    // than the addition.
    track.modifiedAt = {json::optionalNumber(object, "modifiedAt").value_or(track.addedAt.referenceSeconds)};
    track.fileExtension = json::optionalString(object, "fileExtension");
    track.kind = decodeKind(json::optionalString(object, "kind"));
    return track;
}

} // namespace

QList<Track> decodeTracksFromDocument(const QByteArray& bytes)
{
    return json::decodeArray(bytes, decodeTrack);
}

} // namespace karvel::fuzz
