#pragma once

#include <QString>

namespace karvel::test {

// Small media files made at test time with the ffmpeg tool. Each returns the file's path
// inside `folder` and throws when ffmpeg fails.
struct ToneSpec {
    double seconds = 1.0;
    double frequency = 440.0;
    int sampleRate = 44100;
    int channels = 2;
    double amplitude = 0.5;
};

QString makeTone(const QString& folder, const QString& fileName, const ToneSpec& spec = {});
// Left channel a tone, right channel silent.
QString makeLeftOnlyTone(const QString& folder, const QString& fileName, double seconds = 1.0, int sampleRate = 44100);
// A short video with a test picture and a tone.
QString makeVideo(const QString& folder, const QString& fileName, double seconds = 1.0);
struct SongTags {
    QString title;
    QString artist;
    QString album;
};
// A tone of `seconds` at `path` (folders made), whose container carries the tags that are not empty.
QString makeTaggedTone(const QString& path, const SongTags& tags, double seconds = 1.0);
// Runs ffmpeg with the given arguments (after "-y -loglevel error"); throws on failure.
void runFfmpeg(const QStringList& arguments);

} // namespace karvel::test
