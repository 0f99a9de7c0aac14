#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

namespace karvel {

// One song of the user's music collection, as its tags tell it. Screens get it as a value type
// (import/ui registers it); absent tags read as "".
struct MusicCollectionSong {
    Q_GADGET
    Q_PROPERTY(QString path MEMBER path)
    Q_PROPERTY(QString title READ titleText)
    Q_PROPERTY(QString artist READ artistText)
    Q_PROPERTY(QString album READ albumText)
    Q_PROPERTY(double duration MEMBER duration)
    Q_PROPERTY(bool isReadable MEMBER isReadable)

public:
    QString path;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    double duration = 0; // seconds; 0 when unknown
    // False when the file could not be read as audio (damaged, or of a kind no reader opens).
    bool isReadable = true;

    bool operator==(const MusicCollectionSong&) const = default;

    QString titleText() const { return title.value_or(QString()); }
    QString artistText() const { return artist.value_or(QString()); }
    QString albumText() const { return album.value_or(QString()); }
};

// Reads one file's tags and length. Never throws: an unreadable file is a song that is not
// readable. Tags stored as Latin-1 but written in UTF-8 or Shift-JIS are read as such.
MusicCollectionSong readMusicCollectionSong(const QString& path);

} // namespace karvel
