/*
 * Makes audio and video fixture files by driving the ffmpeg command-line tool through runFfmpeg,
 * which every maker calls last. Tones, the left-only tone, the video and the tagged tone come from
 * ffmpeg's own lavfi generators. A song is synthesized here: songSamples mixes notes and drums
 * into one mono float buffer from a seeded generator, and makeSong writes it raw to a scratch
 * folder for ffmpeg to read back and encode. The same seed gives the same draws in the same order,
 * and so the same samples.
 */
#include "MediaFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

namespace karvel::test {

void runFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    // -nostdin keeps ffmpeg from reading the test's standard input, and -y lets it overwrite a
    // file left by an earlier run. The caller's arguments follow, with the output path last.
    ffmpeg.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error")} + arguments);
    // Fails on a two-minute timeout, a crash or a nonzero exit; the error carries what ffmpeg
    // wrote to stderr.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed: " + ffmpeg.readAllStandardError().toStdString());
}

namespace {

// Samples per second of the synthesized song, also passed to ffmpeg as the raw input's rate, so
// the two always agree.
constexpr double songRate = 22050;

double noteHz(int midiNote)
{
    // Equal temperament from MIDI note 69 at 440 Hz: note 81 gives 880 and note 57 gives 220.
    return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0);
}

// A note of a few harmonics that decays from its attack, as a plucked or struck string does.
void addNote(std::vector<float>& samples, double start, double seconds, int midiNote, double amplitude, int harmonics, double decay)
{
    const std::size_t first = std::size_t(start * songRate);
    // Clipped to the buffer's end; the inner min caps first at the size, so a start past the end
    // gives a count of zero rather than an underflow.
    const std::size_t count = std::min(std::size_t(seconds * songRate), samples.size() - std::min(samples.size(), first));
    const double frequency = noteHz(midiNote);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = double(i) / songRate;
        // A 5 ms linear attack, an exponential fall at `decay` per second, and a linear release
        // over the last 10 ms (220.5 samples at 22050) so the note ends without a click.
        const double envelope = std::min(1.0, t / 0.005) * std::exp(-t * decay) * std::min(1.0, double(count - i) / (0.01 * songRate));
        double value = 0;
        for (int harmonic = 1; harmonic <= harmonics; ++harmonic)
            value += std::sin(2 * std::numbers::pi * frequency * harmonic * t) / harmonic;
        // Added, not assigned, so overlapping notes and drums mix.
        samples[first + i] += float(amplitude * envelope * value);
    }
}

void addDrum(std::vector<float>& samples, double start, double amplitude, double tone, double noise, double decay, std::mt19937& random)
{
    std::uniform_real_distribution<double> white(-1, 1);
    const std::size_t first = std::size_t(start * songRate);
    // Each hit lasts a quarter second, 5512 samples, and is cut short at the buffer's end.
    for (std::size_t i = 0; i < std::size_t(0.25 * songRate) && first + i < samples.size(); ++i) {
        const double t = double(i) / songRate;
        // The pitch starts at three times `tone` and falls toward it as the exponential dies away;
        // a tone of 0 leaves only noise, as for the ticks.
        const double body = tone > 0 ? std::sin(2 * std::numbers::pi * tone * t * (1 + 2 * std::exp(-t * 40))) : 0.0;
        samples[first + i] += float(amplitude * std::exp(-t * decay) * ((1 - noise) * body + noise * white(random)));
    }
}

std::vector<float> songSamples(const GeneratedSong& song)
{
    std::mt19937 random(song.seed);
    // Sized for the silence plus the song; notes of the last bar that run past the end are clipped
    // by addNote and addDrum.
    std::vector<float> samples(std::size_t((song.leadingSilence + song.seconds) * songRate));
    // Half a second per beat is 120 beats per minute, so a four-beat bar lasts 2 s.
    const double beat = 0.5;
    const int chordRoots[] = {48, 53, 55, 57}; // C, F, G, A
    const bool chordMinor[] = {false, false, false, true};
    const int scale[] = {0, 2, 4, 5, 7, 9, 11};
    std::uniform_int_distribution<int> chordPick(0, 3);
    std::uniform_int_distribution<int> degreePick(0, 6);
    std::uniform_real_distribution<double> chance(0, 1);
    // A bar starts only while its start lies before the song's length: 30 seconds gives bars 0 to
    // 14.
    for (int bar = 0; bar * 4 * beat < song.seconds; ++bar) {
        const double barStart = song.leadingSilence + bar * 4 * beat;
        // The first bar always takes the first chord in the table; later bars draw one.
        const int chord = bar == 0 ? 0 : chordPick(random);
        const int root = chordRoots[chord];
        // A triad an octave above the root, with a minor or major third as the table says.
        for (const int step : {0, chordMinor[chord] ? 3 : 4, 7})
            addNote(samples, barStart, 4 * beat, root + 12 + step, 0.05, 3, 0.6);
        for (int eighth = 0; eighth < 8; ++eighth) {
            const double at = barStart + eighth * beat / 2;
            // Bass an octave below the root, playing the fifth on the fourth and eighth
            // eighth-notes.
            addNote(samples, at, beat / 2, root - 12 + (eighth % 4 == 3 ? 7 : 0), 0.16, 3, 4);
            // Every draw advances the shared generator, so adding or reordering any draw changes
            // every later note for a given seed.
            if (chance(random) < 0.7)
                addNote(samples, at, beat / 2, 72 + scale[degreePick(random)], 0.1, 4, 6);
            // A quiet, noise-only tick on every eighth note.
            addDrum(samples, at, 0.04, 0, 1, 60, random);
        }
        for (int quarter = 0; quarter < 4; ++quarter)
            addDrum(samples, barStart + quarter * beat, quarter % 2 == 0 ? 0.4 : 0.2, quarter % 2 == 0 ? 55 : 180, quarter % 2 == 0 ? 0.05 : 0.6, 18, random);
    }
    for (float& sample : samples)
        sample = float(std::tanh(sample));
    return samples;
}

} // namespace

QString makeSong(const QString& folder, const QString& fileName, const GeneratedSong& song, const QStringList& codecArguments)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    QTemporaryDir scratch;
    // The raw samples live in a scratch folder that QTemporaryDir removes on return, after ffmpeg
    // has read them.
    const QString raw = scratch.filePath(QStringLiteral("song.f32"));
    QFile rawFile(raw);
    const std::vector<float> samples = songSamples(song);
    if (!rawFile.open(QIODevice::WriteOnly)
        || rawFile.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * sizeof(float))) != qint64(samples.size() * sizeof(float)))
        throw std::runtime_error("cannot write " + raw.toStdString());
    rawFile.close();
    // The input is read as mono 32-bit little-endian float at songRate; -ac 2 after the input
    // makes the output stereo, and the codec arguments come just before the path.
    runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"), QString::number(songRate),
                          QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-i"), raw, QStringLiteral("-ac"), QStringLiteral("2")}
              + codecArguments + QStringList{path});
    return path;
}

QString makeTone(const QString& folder, const QString& fileName, const ToneSpec& spec)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    const QString source = QStringLiteral("aevalsrc=%1*sin(2*PI*%2*t):s=%3:d=%4")
                               .arg(spec.amplitude).arg(spec.frequency).arg(spec.sampleRate).arg(spec.seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                     QStringLiteral("-ac"), QString::number(spec.channels)};
    // Only for a .wav name do the samples stay 32-bit float; other names get ffmpeg's default
    // codec for their container.
    if (fileName.endsWith(QLatin1String(".wav")))
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le");
    runFfmpeg(args << path);
    return path;
}

QString makeLeftOnlyTone(const QString& folder, const QString& fileName, double seconds, int sampleRate)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    // aevalsrc separates channel expressions with '|', so the right channel's expression is 0.
    const QString source = QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0:s=%1:d=%2").arg(sampleRate).arg(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    if (fileName.endsWith(QLatin1String(".wav")))
        args << QStringLiteral("-c:a") << QStringLiteral("pcm_f32le");
    runFfmpeg(args << path);
    return path;
}

QString makeVideo(const QString& folder, const QString& fileName, double seconds)
{
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    // -shortest ends the file with the shorter of the picture and the tone.
    runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=15:d=%1").arg(seconds),
               QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:d=%1").arg(seconds),
               QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path});
    return path;
}

QString makeTaggedTone(const QString& path, const SongTags& tags, double seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=440:sample_rate=44100:d=%1").arg(seconds)};
    const std::pair<const char*, QString> fields[] = {{"title", tags.title}, {"artist", tags.artist}, {"album", tags.album}};
    for (const auto& [key, value] : fields) {
        // An empty field adds no -metadata pair, so that tag is absent from the file.
        if (!value.isEmpty())
            args << QStringLiteral("-metadata") << QStringLiteral("%1=%2").arg(QLatin1String(key), value);
    }
    runFfmpeg(args << path);
    return path;
}

} // namespace karvel::test
