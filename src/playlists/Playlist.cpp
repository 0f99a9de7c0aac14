/*
 * Converts playlists to ordered JSON objects and back, and hashes them over the same fields the
 * defaulted equality compares.
 */
#include "playlists/Playlist.h"

#include "shared/Uuid.h"

namespace karvel {

size_t qHash(const Playlist& playlist, size_t seed)
{
    // Covers every field, with the track order included, so that equal playlists hash equally.
    return qHashMulti(seed, playlist.id, playlist.name, qHashRange(playlist.trackIDs.begin(), playlist.trackIDs.end()),
                      playlist.createdAt.referenceSeconds, playlist.modifiedAt.referenceSeconds);
}

json::Ordered encodePlaylist(const Playlist& playlist)
{
    json::Ordered trackIDs = json::Ordered::array();
    for (const QUuid& id : playlist.trackIDs)
        trackIDs.push_back(json::utf8(uuidText(id)));
    json::Ordered object = json::Ordered::object();
    object["id"] = json::utf8(uuidText(playlist.id));
    object["name"] = json::utf8(playlist.name);
    object["trackIDs"] = std::move(trackIDs);
    object["createdAt"] = json::number(playlist.createdAt.referenceSeconds);
    object["modifiedAt"] = json::number(playlist.modifiedAt.referenceSeconds);
    return object;
}

namespace {

Playlist decodePlaylist(const json::Value& object)
{
    Playlist playlist;
    playlist.id = json::requireUuid(object, "id");
    playlist.name = json::requireString(object, "name");
    // Each element must parse as a UUID, or decoding throws.
    for (const auto& element : json::requireArray(object, "trackIDs"))
        playlist.trackIDs.append(json::uuidFrom(element));
    playlist.createdAt = {json::requireNumber(object, "createdAt")};
    // A record without modifiedAt takes its createdAt.
    playlist.modifiedAt = {json::optionalNumber(object, "modifiedAt").value_or(playlist.createdAt.referenceSeconds)};
    return playlist;
}

} // namespace

QList<Playlist> decodePlaylists(const QByteArray& bytes)
{
    // decodeArray applies decodePlaylist to each element of the array.
    return json::decodeArray(bytes, decodePlaylist);
}

} // namespace karvel
