#pragma once

#include <QString>
#include <QStringList>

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
// A song made of notes: drums, bass, chords and a melody in C major at 120 bpm, in stereo at
// 22.05 kHz. Songs of different seeds share tempo, key and instruments and differ in their notes.
struct GeneratedSong {
    unsigned seed = 1;
    double seconds = 30;
    // Silence before the song's first sound.
    double leadingSilence = 0;
};
// Encoded by ffmpeg with `codecArguments` (such as {"-c:a", "libmp3lame", "-b:a", "128k"}) into
// the container the file name names.
QString makeSong(const QString& folder, const QString& fileName, const GeneratedSong& song, const QStringList& codecArguments = {});
// Runs ffmpeg with the given arguments (after "-y -loglevel error"); throws on failure.
void runFfmpeg(const QStringList& arguments);

} // namespace karvel::test
