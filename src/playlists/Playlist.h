#pragma once

#include "shared/Json.h"
#include "shared/Timestamp.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

namespace karvel {

// A named, ordered list of library tracks, referred to by id only.
struct Playlist {
    QUuid id;
    QString name;
    QList<QUuid> trackIDs;
    Timestamp createdAt;
    Timestamp modifiedAt;

    bool operator==(const Playlist&) const = default;
};

size_t qHash(const Playlist& playlist, size_t seed = 0);

json::Ordered encodePlaylist(const Playlist& playlist);
// The playlists of a playlist file: a JSON array of playlist records. Throws
// json::DecodeError when the text is not JSON, not an array, or one record has the wrong
// shape or a malformed UUID.
QList<Playlist> decodePlaylists(const QByteArray& bytes);

} // namespace karvel
