// Loading a 5-minute and a 60-minute song (MP3, FLAC, M4A at 44.1 kHz) through the engine on a
// device that opens the track's rate (the sound server converts while playing) and on one fixed at
// 48 kHz (the engine converts while loading), against `ffmpeg -i FILE -f f32le -y /dev/null` in the same
// run; the waveform summary's share of the decode; and the peak resident memory of a 60-minute track
// loaded with reverse on after seeks and toggles, each in a fresh process. Never fails a build.
#include "BenchSupport.h"

#include "playback/dsp/PeakSummary.h"
#include "playback/NullAudioOutput.h"
#include "playback/OfflineAudioOutput.h"
#include "playback/PlaybackEngine.h"
#include "shared/EventLoopWait.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace karvel;
using namespace karvel::playback;

namespace {

// A new engine for each load, so nothing decoded in an earlier run is reused. The time runs until
// the load's future has finished.
double engineLoadSeconds(const QString& path, std::unique_ptr<AudioOutput> output)
{
    PlaybackEngine engine(PlaybackEngine::Dependencies{
        std::move(output),
        decodeWithMediaServices});
    return bench::wallSeconds([&] { waitForFuture(engine.load(path)); });
}

// Wall time includes starting the process. The result of runTool is ignored, so a failing ffmpeg
// still gives a time.
double ffmpegSeconds(const QString& path)
{
    return bench::wallSeconds([&] {
        bench::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                                  QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("f32le"),
                                                  QStringLiteral("-y"), QStringLiteral("/dev/null")});
    });
}

// Child process: load, reverse on, seeks and toggles while the device plays; print peak and decoded bytes.
int measureMemory(const QString& path)
{
    // Runs in its own process, started by main with "memory PATH". The peak resident figure is
    // then this track's alone, not left over from the parent's earlier loads.
    PlaybackEngine engine(PlaybackEngine::Dependencies{
        std::make_unique<NullAudioOutput>(48000),
        decodeWithMediaServices});
    waitForFuture(engine.load(path));
    // Both figures are taken right after loading, before reverse and the toggles, to separate the
    // load's share from what follows.
    const double peakOfLoading = bench::peakResidentBytes();
    const double afterLoading = bench::residentBytes();
    engine.setReversed(true);
    engine.play();
    // Fixed seed: every child seeks to the same 200 positions.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> anywhere(0.0, engine.duration());
    // Vocal cancel flips every round, normalize is on every third, and rate 1.5 comes every
    // fourth. Peaks asks for 90 or 91 in turn. Each round then lets events run for 10 ms, about 2
    // s in all.
    for (int i = 0; i < 200; ++i) {
        engine.seek(anywhere(random));
        engine.setVocalCancelEnabled(i % 2 == 0);
        engine.setNormalized(i % 3 == 0);
        engine.setRate(i % 4 == 0 ? 1.5f : 1.0f);
        engine.peaks(90 + i % 2);
        const auto until = QDeadlineTimer(10);
        while (!until.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // Bytes of the track as two channels of float at the engine's rate. At 3600 s and 48 kHz:
    // 3600·48000·8 ≈ 1318 MB.
    const double decoded = engine.duration() * engine.sampleRate() * 2 * sizeof(float);
    // Order: final peak, decoded bytes, peak after loading, resident after loading, resident now.
    // Main reads them by these positions.
    std::printf("%.0f %.0f %.0f %.0f %.0f\n", bench::peakResidentBytes(), decoded, peakOfLoading, afterLoading,
                bench::residentBytes());
    return 0;
}

struct Song {
    const char* name;
    const char* extension;
    QStringList codec;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 3 && arguments[1] == QLatin1String("memory"))
        return measureMemory(arguments[2]);
    const bool quick = arguments.contains(QStringLiteral("quick")); // 5-minute songs only

    QTemporaryDir folder;
    const std::vector<Song> songs{
        {"MP3", "mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
        {"FLAC", "flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}},
        {"M4A", "m4a", {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
    };
    std::printf("load = decode, waveform summary and stretchers; 'fixed 48k' adds the conversion from 44.1 kHz\n");
    std::printf("%-12s %9s %9s %9s %9s %9s %10s\n", "song", "ffmpeg", "load", "ratio", "fixed 48k", "ratio", "summary");
    for (const int minutes : quick ? std::vector<int>{5} : std::vector<int>{5, 60}) {
        const int runs = 3;
        for (const Song& song : songs) {
            const QString path = folder.filePath(QStringLiteral("song%1.%2").arg(minutes).arg(QLatin1String(song.extension)));
            if (!bench::makeSong(path, minutes * 60.0, 44100, song.codec)) {
                std::printf("%s: could not be made with ffmpeg\n", song.name);
                continue;
            }
            std::vector<double> tool, native, converted;
            // Within each run the three measurements are taken in turn, not in blocks.
            for (int run = 0; run < runs; ++run) {
                tool.push_back(ffmpegSeconds(path));
                native.push_back(engineLoadSeconds(path, std::make_unique<NullAudioOutput>(48000)));
                converted.push_back(engineLoadSeconds(path, std::make_unique<OfflineAudioOutput>(48000)));
            }
            std::shared_ptr<dsp::SourceAudio> source;
            // Decode and waveform summary are timed separately on a direct decode, giving the
            // summary's time as a percentage of decode time.
            double decodeSeconds = bench::wallSeconds([&] {
                source = std::make_shared<dsp::SourceAudio>(media::decodeAudio(path));
            });
            const double summarySeconds = bench::wallSeconds([&] { dsp::PeakSummary summary(source); });
            std::printf("%3d min %-4s %8.2fs %8.2fs %9.2f %8.2fs %9.2f %9.1f%%\n", minutes, song.name, bench::median(tool),
                        bench::median(native), bench::median(native) / bench::median(tool), bench::median(converted), bench::median(converted) / bench::median(tool),
                        100.0 * summarySeconds / decodeSeconds);
        }
    }

    std::printf("\npeak resident memory, 60-minute track, reverse on, 200 seeks and toggles while playing\n");
    // 48000 matches the rate of the child's NullAudioOutput, 44100 does not. In quick mode this
    // part is skipped.
    for (const int rate : {48000, 44100}) {
        if (quick)
            break;
        const QString path = folder.filePath(QStringLiteral("memory%1.flac").arg(rate));
        if (!bench::makeSong(path, 3600, rate, {QStringLiteral("-c:a"), QStringLiteral("flac")}))
            continue;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("memory"), path});
        // No timeout: waits as long as the child takes.
        child.waitForFinished(-1);
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        // Skips this rate when the child did not print exactly five numbers.
        if (figures.size() != 5)
            continue;
        const double megabyte = 1048576;
        const double decoded = figures[1].toDouble();
        // E.g. 1318 MB decoded gives 1.1·1318 + 64 ≈ 1514 MB, against 3·1318 ≈ 3955 MB for keeping
        // two extra copies.
        const double bound = 1.1 * decoded + 64.0 * megabyte;
        std::printf("FLAC at %5d Hz: decoded %5.0f MB, bound 1.1x+64 MB = %5.0f MB (a design keeping a copy and a reversed copy: %5.0f MB)\n",
                    rate, decoded / megabyte, bound / megabyte, 3 * decoded / megabyte);
        std::printf("  peak %5.0f MB (%.2f of bound), of which the load's peak %5.0f MB; resident after load %5.0f MB,"
                    " after reverse, seeks and toggles %5.0f MB (%.2f of bound)\n",
                    figures[0].toDouble() / megabyte, figures[0].toDouble() / bound, figures[2].toDouble() / megabyte,
                    figures[3].toDouble() / megabyte, figures[4].toDouble() / megabyte, figures[4].toDouble() / bound);
    }
    return 0;
}
