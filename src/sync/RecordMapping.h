#pragma once

#include "library/Track.h"
#include "playlists/Playlist.h"
#include "sync/CloudDatabase.h"

#include <optional>

namespace karvel {

inline const QString trackRecordType = QStringLiteral("Track");
inline const QString playlistRecordType = QStringLiteral("Playlist");

// `audioPath` is the file the push chose to upload with the track, if any.
CloudRecord trackToRecord(const Track& track, const std::optional<QString>& audioPath = std::nullopt);
CloudRecord playlistToRecord(const Playlist& playlist);

// nullopt for a record of another type, a name that is not a UUID, a required field that is
// missing or of the wrong type, or a duration that is not a number of seconds within a day.
std::optional<Track> recordToTrack(const CloudRecord& record);
std::optional<Playlist> recordToPlaylist(const CloudRecord& record);

// The field `key` of the record when it holds a T; nullopt when missing or of another type.
template <typename T>
std::optional<T> fieldOf(const CloudRecord& record, const QString& key)
{
    const auto found = record.fields.constFind(key);
    if (found == record.fields.constEnd())
        return std::nullopt;
    if (const T* value = std::get_if<T>(&*found))
        return *value;
    return std::nullopt;
}

} // namespace karvel
