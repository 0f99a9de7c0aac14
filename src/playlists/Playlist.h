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
// Throws json::DecodeError for a record of the wrong shape or a malformed UUID.
Playlist decodePlaylist(const json::Value& object);

} // namespace karvel
