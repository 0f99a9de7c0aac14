/*
 * Converts CollectionSong values to and from the QVariantMap screens pass around, and reads a song
 * from a file's tags.
 */
#include "import/CollectionSong.h"

#include "media/AudioTags.h"

namespace karvel {

QVariantMap songToVariant(const CollectionSong& song)
{
    QVariantMap map{{QStringLiteral("path"), song.path},
                    {QStringLiteral("duration"), song.duration},
                    {QStringLiteral("isReadable"), song.isReadable}};
    // Pointers to the three optional tags let one loop leave out each absent one instead of
    // storing an empty value.
    const std::pair<QString, const std::optional<QString>*> fields[] = {
        {QStringLiteral("title"), &song.title}, {QStringLiteral("artist"), &song.artist}, {QStringLiteral("album"), &song.album}};
    for (const auto& [key, value] : fields) {
        if (*value)
            map.insert(key, **value);
    }
    return map;
}

CollectionSong songFromVariant(const QVariantMap& map)
{
    const auto optional = [&map](const QString& key) -> std::optional<QString> {
        const QVariant value = map.value(key);
        // A missing key and a null value both come back as nullopt, matching the keys
        // songToVariant leaves out.
        return value.isValid() && !value.isNull() ? std::optional(value.toString()) : std::nullopt;
    };
    return {map.value(QStringLiteral("path")).toString(), optional(QStringLiteral("title")), optional(QStringLiteral("artist")),
            optional(QStringLiteral("album")), map.value(QStringLiteral("duration")).toDouble(),
            map.value(QStringLiteral("isReadable"), true).toBool()};
}

CollectionSong readCollectionSong(const QString& path)
{
    const std::optional<media::AudioTags> tags = media::readAudioTags(path);
    if (!tags)
        return {.path = path, .isReadable = false};
    return {path, tags->title, tags->artist, tags->album, tags->duration, true};
}

} // namespace karvel
