#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

namespace karvel {

// One song of the user's music collection, as its tags tell it.
struct CollectionSong {
    QString path;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    double duration = 0; // seconds; 0 when unknown
    // False when the file could not be read as audio (damaged, or of a kind no reader opens).
    bool isReadable = true;

    bool operator==(const CollectionSong&) const = default;
};

// Reads one file's tags and length. Never throws: an unreadable file is a song that is not
// readable. Tags stored as Latin-1 but written in UTF-8 or Shift-JIS are read as such.
CollectionSong readCollectionSong(const QString& path);

// The song as screens pass it around: path, title, artist, album (absent ones left out) and
// duration; and back.
QVariantMap songToVariant(const CollectionSong& song);
CollectionSong songFromVariant(const QVariantMap& map);

} // namespace karvel
