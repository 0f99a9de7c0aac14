// How soon a song sounds after it is opened, whatever its length: the time from `load` to the first
// non-silent block the device pulls, for 5- and 60-minute MP3, FLAC and M4A at 44.1 kHz, next to
// `ffmpeg` decoding the first second of the same file; the time from a seek to 50 min, issued 0.3 s
// into the load of a 60-minute song, to the first sound from there; and with --long, the resident
// memory of a 10-hour 48 kHz FLAC played, sought, looped and reversed in a child process. Play is
// asked for right after `load` and again every millisecond until sound comes (a no-op without a
// track), so an engine that plays while it decodes and one that plays after it are measured alike.
// Never fails a build.
//
//   playback_first_sound_bench [--quick] [--with-analysis] [--long [--long-minutes N]] [--skip-long]
//     --quick         5-minute songs only, no seek figure
//     --with-analysis the library's background analysis works through songs of its own all along
//     --long          also the long-recording memory case (needs ~14 GB with a whole-track decode)
//     --long-minutes  its length, 600 by default; the file is kept in /tmp/karvel-bench-cache
#include "BackgroundAnalysis.h"
#include "BenchSupport.h"

#include "playback/NullAudioOutput.h"
#include "playback/PlaybackEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>

using namespace karvel;
using namespace karvel::playback;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kDeviceRate = 48000;
constexpr float kSilence = 1e-4f;
constexpr int kRuns = 5;
constexpr double kSeekTarget = 50 * 60;
constexpr auto kSeekDelay = 300ms;
constexpr auto kGiveUp = 120s;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// What the device thread noticed; it outlives the device restarts a load may cause.
struct FirstSound {
    // Blocks heard from earlier in the track do not count.
    std::atomic<double> fromSecond{0.0};
    std::atomic<Clock::rep> heardTicks{0}; // 0 until the first block that counts
};

// The null device (10 ms blocks at a real device's pace) that notes when the first non-silent block
// from far enough into the track is pulled.
class ListeningOutput : public NullAudioOutput {
public:
    ListeningOutput(bool opensTrackRate, std::shared_ptr<FirstSound> firstSound)
        : NullAudioOutput(kDeviceRate)
        , m_opensTrackRate(opensTrackRate)
        , m_firstSound(std::move(firstSound))
    {
    }
    ~ListeningOutput() override { stop(); }

    PlayableRate playableRates() const override
    {
        if (m_opensTrackRate)
            return NullAudioOutput::playableRates();
        return [](double) { return kDeviceRate; };
    }
    void start(dsp::RenderGraph& graph) override
    {
        stop();
        m_graph = &graph;
        NullAudioOutput::start(graph);
    }

private:
    // ---- device thread ----
    void blockRendered(const float* interleaved, int frames, dsp::FramePosition graphFrame) override
    {
        if (m_firstSound->heardTicks.load(std::memory_order_relaxed) != 0)
            return;
        const bool audible = std::any_of(interleaved, interleaved + 2 * frames, [](float sample) { return std::abs(sample) > kSilence; });
        if (audible && countsFrom(graphFrame))
            m_firstSound->heardTicks.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    }
    // The track position the block started from, as the engine's own clock reads it.
    bool countsFrom(dsp::FramePosition blockStart) const
    {
        const double fromSecond = m_firstSound->fromSecond.load(std::memory_order_relaxed);
        if (fromSecond <= 0)
            return true;
        const auto mark = m_graph->controls().history.positionAt(blockStart);
        return mark && mark->position / m_graph->sampleRate() >= fromSecond;
    }

    bool m_opensTrackRate;
    std::shared_ptr<FirstSound> m_firstSound;
    dsp::RenderGraph* m_graph = nullptr;
};

std::optional<Clock::time_point> heardAt(const FirstSound& firstSound)
{
    const Clock::rep ticks = firstSound.heardTicks.load(std::memory_order_acquire);
    if (ticks == 0)
        return std::nullopt;
    return Clock::time_point(Clock::duration(ticks));
}

// Runs the main thread's events, calling `step` every millisecond, until it returns true or `limit` passes.
void runEventsUntil(const std::function<bool()>& step, Clock::duration limit)
{
    const Clock::time_point until = Clock::now() + limit;
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (step() || Clock::now() >= until)
            loop.quit();
    });
    poll.start();
    loop.exec();
}

void keepPlaying(PlaybackEngine& engine)
{
    if (!engine.isPlaying())
        engine.play();
}

// Seconds from `load` (or from the seek, when one is asked for) to the first sound; none when none came.
std::optional<double> secondsToSound(const QString& path, bool opensTrackRate, std::optional<double> seekTo)
{
    auto firstSound = std::make_shared<FirstSound>();
    // Half a block of slack: the first block from the seek target may start a rounding short of it.
    firstSound->fromSecond = seekTo ? *seekTo - 0.005 : 0.0;
    std::optional<double> seconds;
    {
        PlaybackEngine engine(PlaybackEngine::Dependencies{std::make_unique<ListeningOutput>(opensTrackRate, firstSound),
                                                           decodeWithMediaServices});
        const Clock::time_point loaded = Clock::now();
        const QFuture<void> loading = engine.load(path);
        engine.play();
        std::optional<Clock::time_point> sought;
        runEventsUntil(
            [&] {
                if (seekTo && !sought && Clock::now() - loaded >= kSeekDelay) {
                    sought = Clock::now();
                    engine.seek(*seekTo);
                }
                if (const auto heard = heardAt(*firstSound)) {
                    seconds = secondsBetween(sought.value_or(loaded), *heard);
                    return true;
                }
                keepPlaying(engine);
                return loading.isFinished() && !engine.hasSource();
            },
            kGiveUp);
    }
    // A decode that goes on after the first sound must not slow the next run.
    QThreadPool::globalInstance()->waitForDone();
    return seconds;
}

double ffmpegFirstSecond(const QString& path)
{
    return bench::wallSeconds([&] {
        bench::runTool(QStringLiteral("ffmpeg"),
                       {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                        QStringLiteral("-t"), QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("f32le"),
                        QStringLiteral("-y"), QStringLiteral("/dev/null")});
    });
}

// Median over the runs, or none when any run gave no sound.
std::optional<double> medianOf(const std::vector<std::optional<double>>& runs)
{
    std::vector<double> values;
    for (const auto& run : runs) {
        if (!run)
            return std::nullopt;
        values.push_back(*run);
    }
    return bench::median(values);
}

QByteArray formatted(std::optional<double> seconds, double scale, const char* format)
{
    return seconds ? QString::asprintf(format, *seconds * scale).toLatin1() : QByteArray("none");
}

QByteArray ratioText(std::optional<double> value, double reference)
{
    return value ? QString::asprintf("%.2f", *value / reference).toLatin1() : QByteArray("-");
}

struct Song {
    const char* name;
    const char* extension;
    QStringList codec;
};

void measureFirstSound(const QTemporaryDir& folder, const std::vector<Song>& songs, bool quick)
{
    std::printf("first sound after load, median of %d (goal: <= 0.3 s and <= 2x ffmpeg's first second)\n", kRuns);
    std::printf("%-12s %10s %12s %7s %12s %7s\n", "song", "ffmpeg 1s", "device 48k", "ratio", "track rate", "ratio");
    for (const int minutes : quick ? std::vector<int>{5} : std::vector<int>{5, 60}) {
        for (const Song& song : songs) {
            const QString path = folder.filePath(QStringLiteral("song%1.%2").arg(minutes).arg(QLatin1String(song.extension)));
            if (!QFileInfo::exists(path) && !bench::makeSong(path, minutes * 60.0, 44100, song.codec)) {
                std::printf("%3d min %-4s could not be made with ffmpeg\n", minutes, song.name);
                continue;
            }
            std::vector<double> tool;
            std::vector<std::optional<double>> fixed, native;
            for (int run = 0; run < kRuns; ++run) {
                tool.push_back(ffmpegFirstSecond(path));
                fixed.push_back(secondsToSound(path, false, std::nullopt));
                native.push_back(secondsToSound(path, true, std::nullopt));
            }
            const double reference = bench::median(tool);
            const auto fixedMedian = medianOf(fixed);
            const auto nativeMedian = medianOf(native);
            std::printf("%3d min %-4s %9.3fs %12s %7s %12s %7s\n", minutes, song.name, reference,
                        formatted(fixedMedian, 1, "%.3fs").constData(), ratioText(fixedMedian, reference).constData(),
                        formatted(nativeMedian, 1, "%.3fs").constData(), ratioText(nativeMedian, reference).constData());
            std::fflush(stdout);
        }
    }
}

void measureSeek(const QTemporaryDir& folder, const std::vector<Song>& songs)
{
    std::printf("\nseek to 50 min issued 0.3 s after load of a 60-minute song: seek to first sound from there,"
                " median of %d (goal: <= 100 ms)\n",
                kRuns);
    std::printf("%-12s %12s %7s %12s %7s\n", "song", "device 48k", "/goal", "track rate", "/goal");
    for (const Song& song : songs) {
        const QString path = folder.filePath(QStringLiteral("song60.%1").arg(QLatin1String(song.extension)));
        if (!QFileInfo::exists(path) && !bench::makeSong(path, 3600, 44100, song.codec))
            continue;
        std::vector<std::optional<double>> fixed, native;
        for (int run = 0; run < kRuns; ++run) {
            fixed.push_back(secondsToSound(path, false, kSeekTarget));
            native.push_back(secondsToSound(path, true, kSeekTarget));
        }
        const auto fixedMedian = medianOf(fixed);
        const auto nativeMedian = medianOf(native);
        std::printf("60 min %-5s %12s %7s %12s %7s\n", song.name, formatted(fixedMedian, 1000, "%.0f ms").constData(),
                    ratioText(fixedMedian, 0.1).constData(), formatted(nativeMedian, 1000, "%.0f ms").constData(),
                    ratioText(nativeMedian, 0.1).constData());
        std::fflush(stdout);
    }
}

// Child process: load and play a long recording, seek around, loop A–B, reverse; print what it cost.
int playLongRecording(const QString& path, double length)
{
    auto firstSound = std::make_shared<FirstSound>();
    PlaybackEngine engine(
        PlaybackEngine::Dependencies{std::make_unique<ListeningOutput>(true, firstSound), decodeWithMediaServices});
    const Clock::time_point loaded = Clock::now();
    engine.load(path);
    engine.play();
    runEventsUntil(
        [&] {
            keepPlaying(engine);
            return heardAt(*firstSound).has_value();
        },
        9min);
    const auto heard = heardAt(*firstSound);
    if (!heard)
        return 1;
    const auto playFor = [](Clock::duration span) { runEventsUntil([] { return false; }, span); };
    playFor(3s);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> anywhere(0.0, length - 1.0);
    for (int i = 0; i < 20; ++i) {
        engine.seek(anywhere(random));
        playFor(500ms);
    }

    const double loopStart = 0.7 * length;
    engine.setLoopStart(loopStart);
    engine.setLoopEnd(loopStart + 5.0);
    engine.seek(loopStart);
    int wraps = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&engine, &PlaybackEngine::seeked, [&wraps] { ++wraps; });
    runEventsUntil([&wraps] { return wraps >= 3; }, 30s);
    QObject::disconnect(counting);
    engine.setLoopStart(std::nullopt);
    engine.setLoopEnd(std::nullopt);

    engine.seek(0.9 * length);
    engine.setReversed(true);
    playFor(3s);
    std::printf("%.0f %.0f %.3f %d\n", bench::peakResidentBytes(), bench::residentBytes(),
                secondsBetween(loaded, *heard), wraps);
    return 0;
}

// A 16-bit tone with a little noise, so FLAC cannot shrink it to nothing (about 1.6 MB a minute); made
// once and reused.
QString longRecording(int minutes)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("karvel-bench-cache"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("tone-%1min-48k.flac").arg(minutes));
    if (QFileInfo::exists(path))
        return path;
    const QString seconds = QString::number(minutes * 60);
    const QString partial = path + QStringLiteral(".part");
    const bool made = bench::runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=f=220:r=48000:d=%1,aformat=channel_layouts=stereo").arg(seconds), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("anoisesrc=r=48000:a=0.00025:d=%1,aformat=channel_layouts=stereo").arg(seconds),
         QStringLiteral("-filter_complex"), QStringLiteral("[0][1]amix=normalize=0"), QStringLiteral("-c:a"),
         QStringLiteral("flac"), QStringLiteral("-sample_fmt"), QStringLiteral("s16"), QStringLiteral("-f"),
         QStringLiteral("flac"), partial});
    if (!made || !QFile::rename(partial, path)) {
        QFile::remove(partial);
        return {};
    }
    return path;
}

void measureLongRecording(int minutes)
{
    constexpr double megabyte = 1048576;
    constexpr double goalBytes = 1.2 * 1024 * megabyte;
    std::printf("\n%d-minute 48 kHz stereo FLAC: play, 20 seeks, a 5 s A-B loop at 70%% wrapping 3 times, reverse at 90%%"
                " (goal: resident <= 1.2 GB)\n",
                minutes);
    std::fflush(stdout);
    const QString path = longRecording(minutes);
    if (path.isEmpty()) {
        std::printf("  could not be made with ffmpeg\n");
        return;
    }
    std::printf("  file %s, %.0f MB\n", qPrintable(path), double(QFileInfo(path).size()) / megabyte);
    std::fflush(stdout);
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), path, QString::number(minutes * 60.0)});
    constexpr int timeoutMinutes = 10;
    if (!child.waitForFinished(timeoutMinutes * 60 * 1000)) {
        child.kill();
        child.waitForFinished(-1);
        std::printf("  timed out after %d minutes (child killed)\n", timeoutMinutes);
        return;
    }
    const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || figures.size() != 4) {
        std::printf("  the child failed (exit code %d)\n", child.exitCode());
        return;
    }
    const double peak = figures[0].toDouble();
    const double now = figures[1].toDouble();
    std::printf("  first sound %.3fs; loop wraps heard %d of 3\n", figures[2].toDouble(), figures[3].toInt());
    std::printf("  peak resident %.0f MB (%.2f of goal), resident now %.0f MB (%.2f of goal)\n", peak / megabyte,
                peak / goalBytes, now / megabyte, now / goalBytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--child"))
        return playLongRecording(arguments[2], arguments[3].toDouble());
    const bool quick = arguments.contains(QStringLiteral("--quick"));
    const bool runLong = arguments.contains(QStringLiteral("--long")) && !arguments.contains(QStringLiteral("--skip-long"));
    const qsizetype minutesAt = arguments.indexOf(QStringLiteral("--long-minutes"));
    const int longMinutes = minutesAt > 0 && minutesAt + 1 < arguments.size() ? arguments[minutesAt + 1].toInt() : 600;

    QTemporaryDir folder;
    const std::vector<Song> songs{
        {"MP3", "mp3", {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
        {"FLAC", "flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}},
        {"M4A", "m4a", {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k")}},
    };
    std::unique_ptr<bench::BackgroundAnalysis> analysis;
    if (arguments.contains(QStringLiteral("--with-analysis"))) {
        analysis = std::make_unique<bench::BackgroundAnalysis>(folder, QLatin1String(songs.front().extension), songs.front().codec);
        runEventsUntil([&] { return analysis && analysis->isBusy(); }, 5s);
        std::printf("with the background analysis running: %s\n", analysis && analysis->isBusy() ? "yes" : "no");
    }
    measureFirstSound(folder, songs, quick);
    if (analysis)
        std::printf("background analysis still running at the end: %s\n", analysis->isBusy() ? "yes" : "no");
    if (!quick)
        measureSeek(folder, songs);
    if (runLong && longMinutes > 0)
        measureLongRecording(longMinutes);
    return 0;
}
