// The video player's figures on a generated 1080p H.264 movie:
//  - process CPU of our player road (VideoPlayerSession on libmpv with the options the screen
//    uses, picture to vo=null: the real render path needs OpenGL, which the offscreen platform
//    lacks) against the `mpv --vo=null` program playing the same span of the same file, at 1x
//    and 2x, in alternating rounds;
//  - A-B loop wraps: the silence heard at each wrap from B back to A. The player plays its sound into
//    a private PulseAudio null sink whose monitor is recorded; the movie's steady tone makes every
//    gap plain. The movie's key-frame interval (--gop, in frames at 30 per second) decides how much
//    picture must be decoded to reach A.
// Prints figures and ratios; never fails a build.
//
//   playback_video_bench [--seconds S] [--rounds R] [--wraps W] [--gop FRAMES]

#include "BenchSupport.h"

#include "library/Library.h"
#include "ui/playback/VideoPlayerSession.h"
#include "shared/Uuid.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

using namespace karvel;

double worst(const std::vector<double>& values)
{
    return *std::max_element(values.begin(), values.end());
}

bool makeMovie(const QString& path, int seconds, int gop)
{
    const QString length = QString::number(seconds);
    return bench::runTool(QStringLiteral("ffmpeg"),
                          {QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                           QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc2=size=1920x1080:rate=30:duration=") + length,
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:sample_rate=48000:duration=") + length, QStringLiteral("-ac"), QStringLiteral("2"),
                           QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                           QStringLiteral("-g"), QString::number(gop),
                           QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                           QStringLiteral("-shortest"), path});
}

// Runs the event loop until `done` holds, looking each time the session publishes its state
// (every 0.1 s tick), so the waiting adds no work of its own.
bool waitForSession(VideoPlayerSession& session, const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    const QMetaObject::Connection looking = QObject::connect(&session, &VideoPlayerSession::stateChanged, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    QObject::disconnect(looking);
    return done();
}

void openSession(VideoPlayerSession& session, Library& library, const QUuid& trackID, double speed)
{
    session.setVideoOutput(QStringLiteral("null"));
    session.setLibrary(&library);
    session.setTrackID(uuidText(trackID));
    session.chooseSpeed(speed);
    session.setShown(true);
}

// CPU seconds of this process while our player plays the span from 0 to `mediaSeconds`.
double playOurs(Library& library, const QUuid& trackID, double speed, double mediaSeconds)
{
    const double before = bench::processCpuSeconds();
    VideoPlayerSession session;
    openSession(session, library, trackID, speed);
    if (!waitForSession(session, [&] { return session.currentTime() >= mediaSeconds; }, int(mediaSeconds / speed * 1000) + 20000))
        std::fprintf(stderr, "our player did not reach %.0f s\n", mediaSeconds);
    session.setShown(false);
    return bench::processCpuSeconds() - before;
}

double playReference(const QString& movie, double speed, double mediaSeconds)
{
    const double before = bench::processCpuSeconds();
    if (!bench::runTool(QStringLiteral("mpv"),
                        {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"), QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
                         QStringLiteral("--hwdec=no"), QStringLiteral("--audio-pitch-correction=yes"), QStringLiteral("--hr-seek=yes"),
                         QStringLiteral("--speed=%1").arg(speed), QStringLiteral("--end=%1").arg(mediaSeconds), movie}))
        std::fprintf(stderr, "mpv failed (is it installed?)\n");
    return bench::processCpuSeconds() - before;
}

// Each stretch of at least a millisecond in which the recorded tone (float mono) stays under −40
// dBFS, in ms, between the first sound and the last.
std::vector<double> silences(const QByteArray& recording, int sampleRate)
{
    const auto* samples = reinterpret_cast<const float*>(recording.constData());
    const qsizetype count = recording.size() / qsizetype(sizeof(float));
    const qsizetype window = sampleRate / 1000;
    std::vector<double> gaps;
    bool heard = false;
    int quietWindows = 0;
    for (qsizetype start = 0; start + window <= count; start += window) {
        float peak = 0;
        for (qsizetype i = start; i < start + window; ++i)
            peak = std::max(peak, std::fabs(samples[i]));
        if (peak < 0.01f) {
            ++quietWindows;
            continue;
        }
        if (heard && quietWindows > 0)
            gaps.push_back(double(quietWindows));
        heard = true;
        quietWindows = 0;
    }
    return gaps;
}

// Plays an A-B loop of about a second for `wraps` wraps with the sound going to the private sink,
// records it, and gives the silent stretches heard (none when every wrap is seamless).
std::optional<std::vector<double>> measureWrapSilences(Library& library, const QUuid& trackID, int wraps,
                                                       const bench::PulseServer& server)
{
    qunsetenv("KARVEL_AUDIO");
    VideoPlayerSession session;
    openSession(session, library, trackID, 1.0);
    waitForSession(session, [&] { return session.currentTime() > 0.5; }, 20000);
    session.seek(10.0);
    waitForSession(session, [&] { return session.currentTime() >= 10.0 && session.currentTime() < 10.5; }, 5000);
    session.setA();
    waitForSession(session, [&] { return session.currentTime() >= *session.loopStart() + 1.0; }, 5000);
    session.setB();
    const double a = session.loopStart().value_or(0);
    const double b = session.loopEnd().value_or(0);
    // Past the jump to A that setting B makes: only the wraps are recorded.
    waitForSession(session, [&] { return session.currentTime() > a + 0.3 && session.currentTime() < b; }, 5000);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("wraps.raw"));
    QProcess recorder;
    recorder.setProcessEnvironment(server.environment());
    recorder.start(QStringLiteral("parecord"), {QStringLiteral("--raw"), QStringLiteral("--format=float32le"), QStringLiteral("--rate=48000"),
                                               QStringLiteral("--channels=1"), QStringLiteral("--device=karvel_null.monitor"),
                                               QStringLiteral("--latency-msec=10"), path});
    if (!recorder.waitForStarted())
        return std::nullopt;
    int wrapped = 0;
    double last = session.currentTime();
    waitForSession(session, [&] {
        const double now = session.currentTime();
        wrapped += now < last ? 1 : 0;
        last = now;
        return wrapped >= wraps;
    }, int((b - a) * 1000 + 1000) * (wraps + 2));
    // The last wrap heard, not only read.
    waitForSession(session, [&] { return session.currentTime() > a + 0.3 && session.currentTime() < b; }, 5000);
    recorder.terminate();
    recorder.waitForFinished();
    session.setShown(false);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::printf("A-B loop of %.2f s (A %.2f, B %.2f), %d wraps recorded, %.1f s of sound\n", b - a, a, b, wrapped,
                double(file.size()) / sizeof(float) / 48000);
    return silences(file.readAll(), 48000);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    qputenv("KARVEL_AUDIO", "null");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("Media seconds played per measurement."), QStringLiteral("s"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("rounds"), QStringLiteral("Alternating rounds per speed."), QStringLiteral("count"), QStringLiteral("2")});
    parser.addOption({QStringLiteral("wraps"), QStringLiteral("Loop wraps measured."), QStringLiteral("count"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("gop"), QStringLiteral("Key-frame interval of the movie, in frames."), QStringLiteral("frames"), QStringLiteral("30")});
    parser.addHelpOption();
    parser.process(application);
    const double seconds = parser.value(QStringLiteral("seconds")).toDouble();
    const int rounds = std::max(1, parser.value(QStringLiteral("rounds")).toInt());
    const int wraps = std::max(1, parser.value(QStringLiteral("wraps")).toInt());
    const int gop = std::max(1, parser.value(QStringLiteral("gop")).toInt());

    const QString movie = folder.filePath(QStringLiteral("movie.mp4"));
    std::printf("making a 60 s 1920x1080 30 fps H.264/AAC movie, a key frame every %d frames...\n", gop);
    std::fflush(stdout);
    if (!makeMovie(movie, 60, gop)) {
        std::fprintf(stderr, "ffmpeg could not make the movie\n");
        return 1;
    }
    Library library(folder.filePath(QStringLiteral("library")));
    library.importVideo(movie);
    const QUuid trackID = library.tracks().last().id;

    std::printf("playing %.0f media seconds, process CPU seconds, median of %d alternating rounds\n", seconds, rounds);
    std::printf("%-6s %10s %10s %8s\n", "speed", "ours", "mpv", "ratio");
    for (const double speed : {1.0, 2.0}) {
        std::vector<double> ours;
        std::vector<double> reference;
        for (int round = 0; round < rounds; ++round) {
            ours.push_back(playOurs(library, trackID, speed, seconds));
            reference.push_back(playReference(movie, speed, seconds));
        }
        std::printf("%-6s %10.2f %10.2f %8.2f   (goal <= 1.2)\n", speed == 1.0 ? "1x" : "2x", bench::median(ours), bench::median(reference),
                    bench::median(ours) / bench::median(reference));
        std::fflush(stdout);
    }

    const bench::PulseServer server;
    if (!server.isRunning()) {
        std::printf("pulseaudio did not start: the loop's wraps not measured\n");
        return 0;
    }
    const std::optional<std::vector<double>> gaps = measureWrapSilences(library, trackID, wraps, server);
    if (!gaps) {
        std::fprintf(stderr, "parecord could not record the sink\n");
        return 1;
    }
    std::printf("  silent stretches heard: %zu, median %.0f ms, longest %.0f ms (goal: silence at the wrap <= 20 ms)\n", gaps->size(),
                gaps->empty() ? 0.0 : bench::median(*gaps), gaps->empty() ? 0.0 : worst(*gaps));
    return 0;
}
