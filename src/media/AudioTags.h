#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace karvel::media {

// What a file's tags say about it, read with TagLib. Tags stored as Latin-1 but written in
// UTF-8 or Shift-JIS are read as such; empty or blank tags are absent.
struct AudioTags {
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> album;
    double duration = 0; // seconds, from the audio properties
};

// nullopt when TagLib cannot open the file or finds no audio in it. Never throws; any thread.
std::optional<AudioTags> readAudioTags(const QString& path);

// The text a tag holds when its bytes were declared Latin-1: UTF-8 or Shift-JIS when they read
// cleanly as that (Shift-JIS only when the result holds Japanese script), else Latin-1.
QString decodeLatin1Tag(const QByteArray& bytes);

} // namespace karvel::media
