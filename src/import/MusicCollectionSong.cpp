/*
 * Turns one file's tags into a song; when readAudioTags gives nothing, the song keeps only its
 * path and is marked unreadable, with no tags and a duration of zero.
 */
#include "import/MusicCollectionSong.h"

#include "media/AudioTags.h"

namespace karvel {

MusicCollectionSong readMusicCollectionSong(const QString& path)
{
    const std::optional<media::AudioTags> tags = media::readAudioTags(path);
    if (!tags)
        return {.path = path, .isReadable = false};
    return {path, tags->title, tags->artist, tags->album, tags->duration, true};
}

} // namespace karvel
